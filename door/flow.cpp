/*
 * Takes one call from start-up to process exit. door_main prepares the shared door record, starts
 * the port on a remote call and probes the terminal, and the probe's answer then steers both the
 * banner and the choice of welcome file. Control normally ends inside main_menu, which exits the
 * process with the caller's choice instead of returning.
 */
#include "door/flow.h"

#include "display/show_file.h"
#include "door/options.h"
#include "door/state.h"
#include "fossil/fossil.h"
#include "host/host.h"
#include "input/keys.h"
#include "input/watch.h"
#include "mt/mt.h"
#include "term/probe.h"
#include "term/text.h"

namespace {

constexpr int kRuleLength = 78;
constexpr uint8_t kRuleCharacter = 0xC4;
constexpr int kBannerPauseMilliseconds = 1000;

void draw_rule() {
    for (int i = 0; i < kRuleLength; ++i) send_text("%c", kRuleCharacter);
}

void show_banner() {
    send_text("\r\nTARNHOLM %s\r\n", version_text);
    if (door.ansi_mode) {
        send_text(
            "Detecting \x03"
            "1A\x03"
            "2N\x03"
            "3S\x03"
            "4I\x03"
            "5.\x03"
            "6.\x03"
            "7.\x03"
            "8.\x03"
            "9.\x03"
            "0\n\r");
    } else {
        send_text("ASCII mode....\n\r");
    }
}

}  // namespace

void exit_hook() {
    // door.remote is read when the hook runs, not when it is registered, so registering before the
    // options are parsed is fine and a local run makes no driver call here.
    if (door.remote) fossil_deinit();
}

void main_menu() {
    send_text(
        "\x03"
        "1\n\r");
    draw_rule();
    // The paddings make this line as long as the rules around it: 15 + 9 for the name and its
    // space + 6 for the version + 2 + 32 for the notice + 14 = 78.
    send_text(
        "\x03"
        "4\n\r%15sTARNHOLM %6s  %s%14s\n\r",
        "", version_text, maker_notice, "");
    send_text(
        "\x03"
        "1");
    draw_rule();
    send_text(
        "\r\n\x03"
        "3SELECT: ");
    uint8_t key = get_choice("Q123456789");
    if (key == 'Q') {
        send_text(
            "\x03"
            "1\r\nGoodbye!\r\n\x03"
            "0");
        hang_up();
        host_exit(kExitGone);
    }
    send_text(
        "\x03"
        "1\r\nLoading selection %d...\r\n\x03"
        "0",
        key - '0');
    // Q has been dealt with, so the digit itself becomes the exit status: '7' is 55, less 48 gives
    // 7.
    host_exit(key - '0');
}

void door_main(int argc, const char* const* argv) {
    door.caller_gone = 0;
    door.ansi_mode = 0;
    host_clear_screen();
    host_add_exit_hook(exit_hook);
    door.last_activity = now_seconds();
    mt_detect();
    read_options(door, argc, argv);
    // Both a port number and a remote rate are needed before the driver is initialised; a failed
    // start ends the run with 255.
    if (door.com_port != 0 && door.remote && fossil_init(door.com_port) != 0) host_exit(kExitGone);

    door.ansi_mode = static_cast<int16_t>(detect_ansi());
    show_banner();
    host_delay(kBannerPauseMilliseconds);
    drop_late_answer();
    show_file("WELCOME");
    // As main_menu does not return, hang_up is reached only when the caller was already gone
    // before the menu. The loop then repeats until watch_caller reports the end.
    do {
        if (!door.caller_gone) main_menu();
        hang_up();
    } while (!watch_caller());
    host_exit(kExitGone);
}
