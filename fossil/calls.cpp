/*
 * Wraps each driver function the door uses in a small call. All wrappers share one register block:
 * the argument goes into AL, call adds the function number and the port index, and the answer must
 * be read before the next call overwrites it. fossil_init sets the port index that later calls
 * pass on.
 */
#include <cstring>

#include "door/state.h"
#include "fossil/fossil.h"
#include "host/host.h"

namespace {

FossilRegs regs;

void call(uint8_t function) {
    regs_set_ah(regs, function);
    regs.dx = door.fossil_port;
    fossil_int14(regs);
}

// AL can be set first because call replaces only the AH half of AX.
void call_with(uint8_t function, uint8_t argument) {
    regs_set_al(regs, argument);
    call(function);
}

struct RateRow {
    int32_t rate;
    uint8_t code;
};

// Bits 7-5 the rate, bits 4-0 the character format 8N1. 57600 and 115200 reuse the codes
// of 300 and 600: the driver's rate field has only eight values.
constexpr RateRow kRates[] = {
    {300, 0x43},  {600, 0x63},   {1200, 0x83},  {2400, 0xA3},  {4800, 0xC3},
    {9600, 0xE3}, {19200, 0x03}, {38400, 0x23}, {57600, 0x43}, {115200, 0x63},
};

}  // namespace

void fossil_reset_registers() {
    regs = FossilRegs{};
}

int fossil_rate_code(int32_t rate) {
    for (const RateRow& row : kRates) {
        if (row.rate == rate) return row.code;
    }
    // No code is negative, so -1 cannot be mistaken for one; fossil_set_rate then makes no call
    // and the line keeps its rate.
    return -1;
}

void fossil_set_rate(int32_t rate) {
    int code = fossil_rate_code(rate);
    if (code < 0) return;
    call_with(kFossilSetRate, static_cast<uint8_t>(code));
}

void fossil_put(uint8_t ch) {
    call_with(kFossilTransmit, ch);
}

uint16_t fossil_carrier() {
    call(kFossilStatus);
    // The result is 0x80 or 0, so test it for non-zero rather than comparing it with 1.
    return regs_al(regs) & kFossilCarrierBit;
}

int fossil_init(int port) {
    // Must precede the first call, which copies the index into DX; /P1 becomes index 0.
    door.fossil_port = static_cast<uint16_t>(port - 1);
    regs.bx = 0;  // no Ctrl-C flag address for the driver
    call(kFossilInit);
    if (regs.ax != kFossilSignature) {
        for (const char* p = "ERROR: Fossil initialization.\a\n"; *p; ++p) {
            host_put_char(static_cast<uint8_t>(*p));
        }
        return 1;
    }
    if (flow_control) {
        // CTS/RTS and XON/XOFF on receive on, XON/XOFF on transmit off.
        call_with(kFossilFlowControl, 0x0A);
    }
    // Uses the /B value, so the options must have been read before fossil_init.
    fossil_set_rate(door.baud_rate);
    fossil_dtr(1);
    return 0;
}

void fossil_deinit() {
    call(kFossilDeinit);
}

void fossil_dtr(int on) {
    call_with(kFossilDtr, on ? 1 : 0);
}

void fossil_purge_out() {
    call(kFossilPurgeOutput);
}

void fossil_purge_in() {
    call(kFossilPurgeInput);
}

uint8_t fossil_peek() {
    call(kFossilPeek);
    // An empty buffer is answered with 0xFFFF, whose AH is not 0. A result of 0 therefore means
    // either no data or a waiting zero byte; fossil_ready tells them apart.
    return regs_ah(regs) == 0 ? regs_al(regs) : 0;
}

int fossil_ready() {
    call(kFossilPeek);
    return regs_ah(regs) == 0 ? 1 : 0;
}

uint8_t fossil_get() {
    // The receive function waits for a byte, so peeking first keeps this call from blocking on a
    // quiet line.
    if (!fossil_ready()) return 0;
    call(kFossilReceive);
    return regs_al(regs);
}

void fossil_puts(const char* text) {
    for (const char* p = text; *p; ++p) fossil_put(static_cast<uint8_t>(*p));
}
