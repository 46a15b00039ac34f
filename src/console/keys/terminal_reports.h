// The terminal's answers to the program's queries, from the text the key
// decoder read of them (key_decoder.cpp): its keys layer's own; no other
// layer sees this.
#pragma once

#include <optional>
#include <string_view>

#include "console/key_decoder.h"

namespace kestralin::terminal_reports {

// A private marker starts the CSI answers, which no key has.
inline constexpr char kPrivateMarker = '?';
inline constexpr char kModeReportFinal = 'y';  // after '$'
inline constexpr char kAttributesFinal = 'c';

// Sequences a terminal sends of itself rather than for a key: replies (with a
// private marker or intermediate bytes), focus changes, the bracketed paste
// markers, mouse and cursor position reports (text: between CSI and `final`).
bool isReport(std::string_view text, char final);
// CSI ? Pd ; Ps $ y (the text between CSI and y): the state of a DEC private mode.
std::optional<TerminalReport> modeReport(std::string_view text);
// A control string's text: DCS > | text ST, the terminal's name and version;
// or DCS 1 $ r Ps SP q ST, the cursor style the terminal has. Another
// setting, or a request it calls invalid, says nothing of it.
std::optional<TerminalReport> controlStringReport(std::string_view text);

}  // namespace kestralin::terminal_reports
