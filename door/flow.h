// The door from start-up to exit: state reset, the exit hook, the options, the port
// start-up, the ANSI probe, the banner, the welcome screen and the selection menu, whose
// answer ends the process (1 to 9 for a selection, 255 for every other ending).
#pragma once

[[noreturn]] void door_main(int argc, const char* const* argv);
[[noreturn]] void main_menu();
void exit_hook();
