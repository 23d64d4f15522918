// Modem lines of a serial line: carrier detect in, DTR out.
//
// The driver never issues a modem ioctl itself; it asks a ModemLines object, which answers
// with the portable flags below. modem_lines_posix() is the real one (TIOCMGET, TIOCMBIS,
// TIOCMBIC). The interface exists so that tests can swap in a fake line with scripted
// carrier and recorded DTR (fossil_driver_set_modem_lines in driver_posix.h), since no
// test machine has a modem on a serial port.
#pragma once

enum ModemFlag : unsigned {
    kModemDcd = 1u << 0,  // carrier detect, from the modem
    kModemDsr = 1u << 1,
    kModemCts = 1u << 2,
    kModemRi = 1u << 3,
    kModemDtr = 1u << 4,  // to the modem: dropping it hangs up
    kModemRts = 1u << 5,
};

class ModemLines {
  public:
    virtual ~ModemLines() = default;
    // Each returns 0, or the errno of the failed call. EIO means the line has gone; any
    // other error means the line has no modem lines at all (a pseudo-terminal).
    virtual int get(int fd, unsigned* flags) = 0;
    virtual int raise(int fd, unsigned flags) = 0;
    virtual int lower(int fd, unsigned flags) = 0;
};

ModemLines& modem_lines_posix();
