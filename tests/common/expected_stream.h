// The bytes a caller receives in a whole call, built from the door's texts, for tests
// that compare a call byte for byte (on the simulated driver and on real connections).
#pragma once

#include <string>

namespace expected {

inline std::string esc(const std::string& rest) {
    return "\x1b" + rest;
}
inline std::string color(const std::string& seqs) {
    return esc("[0m") + seqs;
}

inline const std::string kC1 = color(esc("[1m") + esc("[36m"));
inline const std::string kC3 = color(esc("[1m") + esc("[35m"));
inline const std::string kC4 = color(esc("[1m") + esc("[44m") + esc("[37m"));
inline const std::string kC5 = color(esc("[32m"));

// A small welcome screen with an ANSI sequence, a colour code, a bare LF and code page
// 437 shades, and what the caller sees of it in ANSI mode.
inline const std::string kSampleWelcome =
    "\x1b[1;36mTarn\x03"
    "5 and holm\n\xB0\xB1\xB2\r\n";
inline const std::string kSampleWelcomeSeen =
    "\x1b[1;36mTarn" + kC5 + " and holm\r\n\xB0\xB1\xB2\r\n";

inline std::string rule() {
    return std::string(78, '\xC4');
}

inline std::string title() {
    return std::string(15, ' ') + "TARNHOLM   v1.0  (c) 2026 The TARNHOLM developers" +
           std::string(14, ' ');
}

inline std::string ansi_mode_line() {
    return "Detecting " + kC1 + "A" + color(esc("[35m")) + "N" + kC3 + "S" + kC4 + "I" + kC5 + "." +
           color(esc("[1m") + esc("[31m")) + "." + color(esc("[1m") + esc("[34m")) + "." +
           color(esc("[1m") + esc("[33m")) + "." + color(esc("[34m")) + "." + esc("[0m") + "\r\n\r";
}

// From the probe to the menu's prompt; `welcome` is the welcome file as the caller sees it.
inline std::string ansi_call_to_the_prompt(const std::string& welcome) {
    return esc("[6n") + "\r\nTARNHOLM v1.0\r\n" + ansi_mode_line() + "\r\n" + welcome + esc("[0m") +
           kC1 + "\r\n\r" + rule() + kC4 + "\r\n\r" + title() + "\r\n\r" + kC1 + rule() + "\r\n" +
           kC3 + "SELECT: ";
}

inline std::string plain_call_to_the_prompt(const std::string& welcome) {
    return esc("[6n") + "\r\nTARNHOLM v1.0\r\nASCII mode....\r\n\r\r\n" + welcome + "\r\n\r" +
           rule() + "\r\n\r" + title() + "\r\n\r" + rule() + "\r\nSELECT: ";
}

inline std::string ansi_selection(char digit) {
    return std::string(1, digit) + kC1 + "\r\nLoading selection " + digit + "...\r\n" + esc("[0m");
}

inline std::string plain_goodbye() {
    return "Q\r\nGoodbye!\r\n\r+++ATH\r";
}

}  // namespace expected
