// Display files through the C library, in binary mode. Display files come from DOS boards
// in upper case and from Linux boards in lower case, so a name that does not exist as
// written is looked up again in the current directory ignoring letter case.

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "host/host.h"

struct HostFile {
    std::FILE* stream;
};

namespace {

// The door has one display file open at a time; a few slots leave room to spare.
constexpr int kMaxOpenFiles = 4;
HostFile open_files[kMaxOpenFiles];

HostFile* free_slot() {
    for (HostFile& slot : open_files) {
        if (slot.stream == nullptr) return &slot;
    }
    return nullptr;
}

bool is_regular_file(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Writes to `found` (PATH_MAX bytes) the name under which `path` exists as a regular file.
bool resolve(const char* path, char* found) {
    if (std::strlen(path) >= PATH_MAX) return false;
    std::strcpy(found, path);
    if (is_regular_file(path)) return true;
    if (std::strchr(path, '/') != nullptr) return false;
    DIR* directory = opendir(".");
    if (directory == nullptr) return false;
    bool ok = false;
    while (!ok) {
        const dirent* entry = readdir(directory);
        if (entry == nullptr) break;
        ok = strcasecmp(entry->d_name, path) == 0 && is_regular_file(entry->d_name);
        if (ok) std::strcpy(found, entry->d_name);
    }
    closedir(directory);
    return ok;
}

}  // namespace

int host_find_file(const char* path) {
    char found[PATH_MAX];
    return resolve(path, found) ? 1 : 0;
}

HostFile* host_open_read(const char* path) {
    char found[PATH_MAX];
    HostFile* slot = free_slot();
    if (slot == nullptr || !resolve(path, found)) return nullptr;
    slot->stream = std::fopen(found, "rb");
    return slot->stream != nullptr ? slot : nullptr;
}

int host_read_line(HostFile* file, char* buffer, int size) {
    return std::fgets(buffer, size, file->stream) != nullptr ? 1 : 0;
}

int host_end_of_file(HostFile* file) {
    return std::feof(file->stream) != 0 ? 1 : 0;
}

int host_file_error(HostFile* file) {
    return std::ferror(file->stream) != 0 ? 1 : 0;
}

void host_close(HostFile* file) {
    std::fclose(file->stream);
    file->stream = nullptr;
}
