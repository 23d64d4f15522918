#include "display/show_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "door/state.h"
#include "fossil/fossil.h"
#include "host/host.h"
#include "term/ansi.h"
#include "term/text.h"

namespace {

constexpr int kNameSize = 82;
constexpr int kPathSize = 256;
constexpr int kLineSize = 256;

// One key per line shown. On a remote call only the caller's side is looked at, so the
// operator's keys stay for the next wait.
uint8_t poll_key() {
    if (door.remote && !door.caller_gone) return fossil_get();
    return host_key_available() ? host_read_key() : 0;
}

void show_lines(HostFile* file) {
    char line[kLineSize] = {};
    while (!host_end_of_file(file) && !door.caller_gone) {
        host_read_line(file, line, sizeof line);
        send_text("%s", line);
        // A read error would repeat itself for ever: the display ends with it.
        if (host_file_error(file)) return;
        memset(line, 0, sizeof line);
        if (poll_key() == ' ') return;
    }
}

}  // namespace

int file_exists(const char* path) {
    return host_find_file(path) ? 1 : 0;
}

void show_file(const char* name_format, ...) {
    char name[kNameSize];
    va_list args;
    va_start(args, name_format);
    vsnprintf(name, sizeof name, name_format, args);
    va_end(args);

    char ans_path[kPathSize];
    char msg_path[kPathSize];
    snprintf(ans_path, sizeof ans_path, "%s.ANS", name);
    snprintf(msg_path, sizeof msg_path, "%s.MSG", name);
    const char* path = (door.ansi_mode && file_exists(ans_path)) ? ans_path : msg_path;

    send_text("\n");
    HostFile* file = host_open_read(path);
    if (file == nullptr) {
        send_text(
            "\n\n\r\r\x03"
            "6FILE:%s NOT FOUND!  PLEASE INFORM SYSOP!\a\n\r\x03"
            "0",
            name);
    } else {
        show_lines(file);
        host_close(file);
    }
    ansi_reset();
}
