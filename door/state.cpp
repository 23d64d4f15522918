/*
 * Defines the shared run record and two fixed texts, one length-checked at compile time.
 */
#include "door/state.h"

DoorState door;

const char version_text[] = "v1.0";
const char maker_notice[] = "(c) 2026 The TARNHOLM developers";
static_assert(sizeof maker_notice - 1 == 32, "the title and status lines are laid out for 32");

void door_reset_state() {
    door = DoorState{};
}
