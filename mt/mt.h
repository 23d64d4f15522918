// Giving the processor away while the door waits.
//
// mt_detect looks once, at start-up, for a multitasker that wants to be asked for idle
// time (DESQview, Windows enhanced mode, OS/2) and records it in door.mt_flags; on Linux
// there is none, and mt_release sleeps in the host's idle wait (one poll on the keyboard
// and the port), so a door waiting at the menu costs practically no processor and a key
// still wakes it at once.
#pragma once

constexpr int kIdleWaitMilliseconds = 100;  // the status line still counts down each second

void mt_detect();
void mt_release();
void mt_begin_critical();
void mt_end_critical();
