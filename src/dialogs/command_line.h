// The program's two options, answered before anything touches the terminal.
// Every other command line is ignored: the program asks for all it needs on
// the screen.
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

namespace kestralin {

// The version the program, its package and its manual page share.
inline constexpr std::string_view kProgramVersion = KESTRALIN_VERSION;

// When the first argument is --help or --version, writes the usage or the
// version to `out` and gives the exit status: 0, or 1 with a message on `err`
// when `out` cannot take it. Nothing for any other command line.
std::optional<int> answerOption(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace kestralin
