// A serial line's modem lines for tests: DCD as the test sets it, DTR recorded.
// Stands in for the real ioctls through fossil_driver_set_modem_lines, so that a
// pseudo-terminal can play a serial line with a modem behind it.
#pragma once

#include <string>

#include "fossil/modem_lines.h"

class FakeModemLines : public ModemLines {
  public:
    unsigned lines = kModemDcd | kModemDsr | kModemCts;
    std::string dtr_log;  // '+' per raise, '-' per lower

    int get(int, unsigned* flags) override {
        *flags = lines;
        return 0;
    }
    int raise(int, unsigned flags) override {
        if (flags & kModemDtr) dtr_log += '+';
        lines |= flags;
        return 0;
    }
    int lower(int, unsigned flags) override {
        if (flags & kModemDtr) dtr_log += '-';
        lines &= ~flags;
        return 0;
    }
};
