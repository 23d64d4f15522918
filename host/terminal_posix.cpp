/*
 * Switches a terminal to raw mode and back, remembering one descriptor and its settings for the
 * whole process. Entering twice without a restore between would save the raw settings as the ones
 * to put back.
 */
#include "host/terminal_posix.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace {

termios saved_settings;
int raw_fd = -1;
volatile sig_atomic_t raw_active = 0;

}  // namespace

bool terminal_is_terminal(int fd) {
    return isatty(fd) == 1;
}

bool terminal_enter_raw(int fd) {
    termios settings;
    if (tcgetattr(fd, &settings) != 0) return false;
    saved_settings = settings;
    raw_fd = fd;
    settings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    settings.c_oflag &= ~OPOST;
    settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag &= ~(CSIZE | PARENB);
    settings.c_cflag |= CS8;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    // Set before the switch, with settings and descriptor already stored, so a fatal signal during
    // the call still restores the terminal.
    raw_active = 1;
    if (tcsetattr(fd, TCSANOW, &settings) != 0) {
        raw_active = 0;
        return false;
    }
    return true;
}

void terminal_restore() {
    if (!raw_active) return;
    raw_active = 0;
    tcsetattr(raw_fd, TCSANOW, &saved_settings);
}
