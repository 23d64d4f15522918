// Display files: NAME.ANS for callers in ANSI mode, NAME.MSG for the others, shown line
// by line through guarded text output; the caller's space bar cuts the display short.
#pragma once

int file_exists(const char* path);  // ordinary and hidden files count, directories do not
void show_file(const char* name_format, ...) __attribute__((format(printf, 1, 2)));
