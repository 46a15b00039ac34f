// The command line, taken as GNU programs take it, before anything touches
// the terminal: --help (-h) and --version (-V) are answered at once, and any
// other argument is a usage error. The program asks for all it needs on the
// screen.
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

namespace kestralin {

// The version the program, its package and its manual page share.
inline constexpr std::string_view kProgramVersion = KESTRALIN_VERSION;

// The status of a command line the program does not take.
inline constexpr int kUsageErrorStatus = 2;

// Nothing for an empty command line: the program runs. Otherwise the exit
// status, once the command line is answered: the usage or the version on
// `out` (0, or 1 with a message on `err` when `out` cannot take it), or a
// usage error on `err` (2). Options are read in order up to "--", words that
// are not options set aside, as getopt_long does, so the first --help or
// --version is answered unless an unknown option comes before it; a long
// option may be shortened to any start of its name. A refused word is shown
// with its control bytes quoted as the terminal of `err` would take them:
// `utf8Terminal` says whether the locale's set is UTF-8, asked only then, so
// that a run the command line lets through reads no locale here.
std::optional<int> answerOption(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                                bool (*utf8Terminal)());

}  // namespace kestralin
