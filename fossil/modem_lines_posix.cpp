// The only place that speaks the kernel's modem-control ioctls; everything above it sees
// the portable ModemFlag bits.
#include <sys/ioctl.h>

#include <cerrno>

#include "fossil/modem_lines.h"

namespace {

struct FlagPair {
    unsigned portable;
    int kernel;
};

// Both translations walk this table, so a kernel bit without a row here is dropped on the way in,
// and a portable flag without one is dropped on the way out.
constexpr FlagPair kFlags[] = {
    {kModemDcd, TIOCM_CAR}, {kModemDsr, TIOCM_DSR}, {kModemCts, TIOCM_CTS},
    {kModemRi, TIOCM_RNG},  {kModemDtr, TIOCM_DTR}, {kModemRts, TIOCM_RTS},
};

int to_kernel(unsigned flags) {
    int bits = 0;
    for (const FlagPair& f : kFlags) {
        if (flags & f.portable) bits |= f.kernel;
    }
    return bits;
}

unsigned from_kernel(int bits) {
    unsigned flags = 0;
    for (const FlagPair& f : kFlags) {
        if (bits & f.kernel) flags |= f.portable;
    }
    return flags;
}

class PosixModemLines : public ModemLines {
  public:
    // On failure `*flags` is left untouched, so a caller may look at it only after a return of 0.
    int get(int fd, unsigned* flags) override {
        int bits = 0;
        if (ioctl(fd, TIOCMGET, &bits) < 0) return errno;
        *flags = from_kernel(bits);
        return 0;
    }
    int raise(int fd, unsigned flags) override { return change(fd, TIOCMBIS, flags); }
    int lower(int fd, unsigned flags) override { return change(fd, TIOCMBIC, flags); }

  private:
    // TIOCMBIS and TIOCMBIC touch only the bits handed over, so lowering kModemDtr leaves RTS as
    // it was and no prior read of the lines is needed.
    static int change(int fd, unsigned long request, unsigned flags) {
        int bits = to_kernel(flags);
        return ioctl(fd, request, &bits) < 0 ? errno : 0;
    }
};

}  // namespace

ModemLines& modem_lines_posix() {
    static PosixModemLines lines;
    return lines;
}
