#include "host/signals_posix.h"

#include <signal.h>

#include <initializer_list>

#include "host/terminal_posix.h"

namespace {

volatile sig_atomic_t end_requested = 0;

void note_end(int) {
    end_requested = 1;
}

void restore_and_die(int signal_number) {
    terminal_restore();
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number);
}

void install(int signal_number, void (*handler)(int), int flags) {
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

}  // namespace

void signals_install() {
    install(SIGHUP, note_end, 0);
    install(SIGTERM, note_end, 0);
    // Ctrl-C reaches us as a signal only where the keyboard is not in raw mode; it ends
    // the run like a Ctrl-C byte from the raw keyboard does.
    install(SIGINT, note_end, 0);
    install(SIGPIPE, SIG_IGN, 0);
    // SA_NODEFER lets the re-raised signal through the handler's own mask at once.
    for (int fatal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT}) {
        install(fatal, restore_and_die, SA_NODEFER | SA_RESETHAND);
    }
}

bool signals_end_requested() {
    return end_requested != 0;
}
