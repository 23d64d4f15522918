// Properties of the command line over any argument vector (the input split at NUL bytes,
// the last byte kept for a local key): remote is set exactly for a rate of 300 and up,
// the rate and the port agree with a reading of their own here, and a whole call with
// those arguments ends with the selection keyed locally at one second, or 255 for Q.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "door/options.h"
#include "fuzz_sim.h"

namespace {

constexpr int64_t kKeyAtMs = 5000;  // after the banner's pause, which drops earlier keys
constexpr size_t kCopiedCharacters = kArgumentCopySize - 1;

struct Reading {
    uint64_t rate = 0;  // only the low 32 bits count
    uint64_t port = 0;  // only the low 16 bits count
};

// Digits accumulate modulo 2^64 here, so the low bits match any narrower reader.
uint64_t reference_value(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? 0 - value : value;
}

Reading reference_reading(const std::vector<std::string>& arguments) {
    Reading reading;
    for (std::string argument : arguments) {
        argument.resize(std::min(argument.size(), kCopiedCharacters));
        if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/')) continue;
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(argument[1])));
        if (letter == 'B') reading.rate = reference_value(argument.substr(2));
        if (letter == 'P') reading.port = reference_value(argument.substr(2));
    }
    return reading;
}

std::vector<std::string> split_at_nul(const uint8_t* in, size_t n) {
    std::vector<std::string> pieces{std::string()};
    for (size_t i = 0; i < n; ++i) {
        if (in[i] == 0) {
            pieces.emplace_back();
        } else {
            pieces.back().push_back(static_cast<char>(in[i]));
        }
    }
    return pieces;
}

void check_reading(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"tarnholm"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    DoorState state{};
    read_options(state, static_cast<int>(argv.size()), argv.data());
    Reading want = reference_reading(arguments);
    check(state.remote == (state.baud_rate >= 300 ? 1 : 0));
    check(static_cast<uint32_t>(state.baud_rate) == static_cast<uint32_t>(want.rate));
    check(static_cast<uint16_t>(state.com_port) == static_cast<uint16_t>(want.port));
}

void check_call(const std::vector<std::string>& arguments, uint8_t selector) {
    char key = selector % 10 == 0 ? 'Q' : static_cast<char>('0' + selector % 10);
    SimScope scope;
    sim_key_at(kKeyAtMs, std::string(1, key));
    int code = 0;
    try {
        code = sim_run_door(arguments);
    } catch (const SimHang&) {
        __builtin_trap();
    }
    check(code == (key == 'Q' ? 255 : key - '0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in, size_t n) {
    if (n == 0) return 0;
    std::vector<std::string> arguments = split_at_nul(in, n - 1);
    check_reading(arguments);
    check_call(arguments, in[n - 1]);
    return 0;
}
