// Signals the Linux host handles.
//
// SIGHUP, SIGTERM and SIGINT only note that the run should end; the host acts on the note at its
// next key check, wait or delay, where it is safe to run the exit path (or, in a remote
// run, to report a lost carrier so the door hangs up its usual way). They are installed
// without SA_RESTART so that a wait in poll() wakes up for them. SIGPIPE is ignored:
// a closed reader is noticed as a write error. Fatal signals (and an outside SIGQUIT)
// restore the terminal and then take their default action.
#pragma once

void signals_install();

// True once SIGHUP, SIGTERM or SIGINT arrived.
bool signals_end_requested();
