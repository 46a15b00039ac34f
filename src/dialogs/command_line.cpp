#include "dialogs/command_line.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace kestralin {

namespace {

constexpr std::string_view kUsage =
    "Usage: kestralin\n"
    "       kestralin --help | --version\n"
    "\n"
    "Encodes a file by shifting every byte by a seed from 1 to 254, and decodes\n"
    "it back to a disk file, the printer or the screen, from a framed menu on an\n"
    "80x25 text screen. Every answer is asked for on the screen: the program takes\n"
    "no other arguments, and any other command line is ignored.\n"
    "\n"
    "  --help     show this usage and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when the operator leaves the menu; 130 after a break (Ctrl-C);\n"
    "128 + n when signal n ends the program; 1 when the terminal cannot place the\n"
    "cursor; otherwise the code of the failure that ended it, such as 53 File not\n"
    "found, 61 Disk full or 76 Path not found.\n"
    "\n"
    "The manual page, man kestralin, describes the program in full.\n";

// Writes all of `text`, flushed, so a full disk or a closed pipe is noticed here.
int writeOut(std::string_view text, std::FILE* out, std::FILE* err) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
    if (written) return 0;
    const int cause = errno;
    std::fprintf(err, "kestralin: cannot write to standard output: %s\n",
                 cause != 0 ? std::strerror(cause) : "write error");
    return 1;
}

}  // namespace

std::optional<int> answerOption(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    if (argc < 2 || argv[1] == nullptr) return std::nullopt;
    const std::string_view option = argv[1];
    if (option == "--help") return writeOut(kUsage, out, err);
    if (option == "--version") return writeOut("kestralin " + std::string(kProgramVersion) + "\n", out, err);
    return std::nullopt;
}

}  // namespace kestralin
