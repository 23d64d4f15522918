// The door's port layer: one operation per FOSSIL function, the port start-up and the
// table that turns a line rate into the driver's rate code.
//
// Every call goes through one register block that lives for the whole run (AH = the
// function, DX = door.fossil_port, AL where the function takes an argument) and reaches
// the driver through fossil_int14 (driver.h). Registers a call does not set keep what the
// previous call returned. Callers check door.remote first; these operations do not.
#pragma once

#include <cstdint>

#include "fossil/driver.h"

// The rate code for function 00h, or -1 when the rate is not one of the table's.
int fossil_rate_code(int32_t rate);

void fossil_set_rate(int32_t rate);  // skipped when the rate has no code: the port keeps its rate
void fossil_put(uint8_t ch);
uint16_t fossil_carrier();  // 80h while carrier is detected, else 0
int fossil_init(int port);  // 0 on success, 1 when the driver does not answer 1954h
void fossil_deinit();
void fossil_dtr(int on);
void fossil_purge_out();
void fossil_purge_in();
uint8_t fossil_peek();
int fossil_ready();
uint8_t fossil_get();  // 0 at once when nothing is waiting
void fossil_puts(const char* text);

// Zeroes the register block, as at process start (tests run many calls in one process).
void fossil_reset_registers();
