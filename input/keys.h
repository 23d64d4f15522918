// Key input: the door's one waiting loop and the answers built on it.
//
// get_key takes keys from the local keyboard first and the caller's side of the port
// second. Each pass gives the processor away (mt_release sleeps until a key may be
// there), runs the line watch and redraws the status line; every key restarts the idle
// time. Once the call has ended get_key returns 0 at once.
#pragma once

#include <cstdint>

uint8_t upper_case(uint8_t ch);
uint8_t get_key();
// `valid`: upper-case keys; the first is the answer when the call ends.
uint8_t get_choice(const char* valid);
int ask_yes_no();  // 1 for Y; N, Enter and an ended call answer 0
