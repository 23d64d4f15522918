// The FOSSIL driver's entry: the stand-in for interrupt 14h.
//
// A call fills a register block (AH = function, AL = argument, DX = 0-based port index,
// BX on the initialise call) and the driver answers in the same block, with the results
// of the published FOSSIL interface, revision 5. Two drivers provide fossil_int14, chosen
// at link time: the Linux driver (driver_posix.cpp and one file per kind of endpoint)
// for the program, and the simulated driver in tests/ that records every call.
#pragma once

#include <cstdint>

struct FossilRegs {
    uint16_t ax, bx, cx, dx, si, di;
};

inline uint8_t regs_ah(const FossilRegs& r) {
    return static_cast<uint8_t>(r.ax >> 8);
}
inline uint8_t regs_al(const FossilRegs& r) {
    return static_cast<uint8_t>(r.ax & 0xFF);
}
inline void regs_set_ah(FossilRegs& r, uint8_t v) {
    r.ax = static_cast<uint16_t>((r.ax & 0x00FF) | (v << 8));
}
inline void regs_set_al(FossilRegs& r, uint8_t v) {
    r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | v);
}

// Function numbers the door uses.
enum FossilFunction : uint8_t {
    kFossilSetRate = 0x00,
    kFossilTransmit = 0x01,
    kFossilReceive = 0x02,
    kFossilStatus = 0x03,
    kFossilInit = 0x04,
    kFossilDeinit = 0x05,
    kFossilDtr = 0x06,
    kFossilPurgeOutput = 0x09,
    kFossilPurgeInput = 0x0A,
    kFossilPeek = 0x0C,
    kFossilFlowControl = 0x0F,
};

constexpr uint16_t kFossilSignature = 0x1954;
constexpr uint8_t kFossilCarrierBit = 0x80;  // in AL of function 03h

void fossil_int14(FossilRegs& regs);
