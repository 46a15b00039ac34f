#include "dialogs/command_line.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "console/utf8.h"

namespace kestralin {

namespace {

constexpr std::string_view kUsage =
    "Usage: kestralin\n"
    "       kestralin --help | --version\n"
    "\n"
    "Encodes a file by shifting every byte by a seed from 1 to 254, and decodes\n"
    "it back to a disk file, the printer or the screen, from a framed menu on an\n"
    "80x25 text screen. Every answer is asked for on the screen: the program takes\n"
    "no other arguments.\n"
    "\n"
    "  -h, --help     show this usage and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when the operator leaves the menu; 130 after a break (Ctrl-C);\n"
    "128 + n when signal n ends the program; 1 when the terminal cannot place the\n"
    "cursor; 2 for any other command line; otherwise the code of the failure that\n"
    "ended it, such as 53 File not found, 61 Disk full or 76 Path not found.\n"
    "\n"
    "The manual page, man kestralin, describes the program in full.\n";

enum class Answer { Help, Version };

struct Option {
    std::string_view longName;
    char shortName;
    Answer answer;
};

constexpr std::array<Option, 2> kOptions{{{"help", 'h', Answer::Help}, {"version", 'V', Answer::Version}}};

// Writes all of `text`, flushed, so a full disk or a closed pipe is noticed
// here. A pipe whose reader has gone is a write error like any other, not a
// silent death by SIGPIPE: the signal is ignored for the write only.
int writeOut(std::string_view text, std::FILE* out, std::FILE* err) {
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &before);
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
    const int writeErrno = errno;
    sigaction(SIGPIPE, &before, nullptr);
    errno = writeErrno;
    if (written) return 0;
    const int cause = errno;
    std::fprintf(err, "kestralin: cannot write to standard output: %s\n",
                 cause != 0 ? std::strerror(cause) : "write error");
    return 1;
}

int answer(Answer what, std::FILE* out, std::FILE* err) {
    if (what == Answer::Help) return writeOut(kUsage, out, err);
    return writeOut("kestralin " + std::string(kProgramVersion) + "\n", out, err);
}

bool isC1(char32_t code) { return code >= 0x80 && code <= 0x9F; }

// The next piece of an argument as the error line shows it: how many bytes,
// and whether they are quoted. To a UTF-8 terminal a whole character is one
// piece, quoted only when it is a C1 code (C2 80-C2 9F); a byte 80-9F that
// begins no character is a C1 code to it too. To any other terminal every
// byte 80-9F is a C1 code, whatever the bytes around it.
struct Piece {
    size_t length;
    bool quote;
};

Piece nextPiece(std::string_view word, size_t at, bool utf8Terminal) {
    const auto byte = static_cast<uint8_t>(word[at]);
    if (byte < 0x20 || byte == 0x7F || isC1(byte)) return {1, true};
    const char32_t code = utf8Terminal && byte >= 0x80 ? utf8CodePoint(word.substr(at)) : 0;
    if (code == 0) return {1, false};
    return {static_cast<size_t>(utf8Length(byte)), isC1(code)};
}

void appendOctal(std::string& shown, unsigned char byte) {
    const char escape[] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                           static_cast<char>('0' + (byte & 7))};
    shown.append(escape, sizeof escape);
}

// An argument as the error line shows it, quoted, its control bytes (C0 and
// C1, the latter raw or in UTF-8) as octal escapes, so that no argument can
// move the cursor or change the colours.
std::string quoted(std::string_view word, bool utf8Terminal) {
    std::string shown = "'";
    for (size_t at = 0; at < word.size();) {
        const Piece piece = nextPiece(word, at, utf8Terminal);
        for (const size_t end = at + piece.length; at < end; ++at) {
            if (piece.quote)
                appendOctal(shown, static_cast<unsigned char>(word[at]));
            else
                shown += word[at];
        }
    }
    return shown + "'";
}

// The first line names what was refused; the second, as every GNU program's,
// says where to look.
int usageError(const std::string& problem, std::FILE* err) {
    std::fprintf(err, "kestralin: %s\nTry 'kestralin --help' for more information.\n", problem.c_str());
    std::fflush(err);
    return kUsageErrorStatus;
}

// A long option spelt in full or by a start of its name (`body` is what
// follows "--"); none for any other.
const Option* longOption(std::string_view body) {
    const std::string_view name = body.substr(0, body.find('='));
    for (const Option& option : kOptions)
        if (!name.empty() && option.longName.starts_with(name)) return &option;
    return nullptr;
}

const Option* shortOption(char letter) {
    for (const Option& option : kOptions)
        if (option.shortName == letter) return &option;
    return nullptr;
}

}  // namespace

std::optional<int> answerOption(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                                bool (*utf8Terminal)()) {
    const char* firstOperand = nullptr;
    bool optionsEnded = false;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view word = argv[i];
        const bool isOption = !optionsEnded && word.size() > 1 && word.front() == '-';
        if (!isOption) {
            if (!firstOperand) firstOperand = argv[i];
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
        } else if (word.starts_with("--")) {
            const Option* option = longOption(word.substr(2));
            if (!option) return usageError("unrecognized option " + quoted(word, utf8Terminal()), err);
            if (word.find('=') != std::string_view::npos)
                return usageError("option '--" + std::string(option->longName) + "' doesn't allow an argument", err);
            return answer(option->answer, out, err);
        } else {
            // A cluster of short options: the first one answers.
            const Option* option = shortOption(word[1]);
            if (!option) return usageError("invalid option -- " + quoted(word.substr(1, 1), utf8Terminal()), err);
            return answer(option->answer, out, err);
        }
    }
    if (firstOperand) return usageError("extra operand " + quoted(firstOperand, utf8Terminal()), err);
    return std::nullopt;
}

}  // namespace kestralin
