#include "terminal_reports.h"

#include <algorithm>
#include <ostream>

namespace kestralin {
namespace terminal_reports {

std::optional<TerminalReport> modeReport(std::string_view text) {
    if (!text.starts_with(kPrivateMarker) || !text.ends_with('$')) return std::nullopt;
    const auto parameters = parseParameters(text.substr(1, text.size() - 2));
    if (!parameters || parameters->count != 2) return std::nullopt;
    return TerminalReport{TerminalReport::Kind::Mode, parameters->values[0], parameters->values[1]};
}

std::optional<TerminalReport> controlStringReport(std::string_view text) {
    if (text.starts_with(">|")) return TerminalReport{TerminalReport::Kind::Version, 0, text.contains("kitty") ? 1 : 0};
    constexpr std::string_view kValid = "1$r";
    constexpr std::string_view kCursorStyle = " q";
    if (!text.starts_with(kValid) || !text.ends_with(kCursorStyle)) return std::nullopt;
    const auto parameters = parseParameters(text.substr(kValid.size(), text.size() - kValid.size() - kCursorStyle.size()));
    if (!parameters || parameters->count != 1) return std::nullopt;
    return TerminalReport{TerminalReport::Kind::CursorStyle, 0, parameters->values[0]};
}

// Sequences a terminal sends of itself rather than for a key: replies (with a
// private marker or intermediate bytes), focus changes, the bracketed paste
// markers, mouse and cursor position reports. A complete sequence that is
// neither a key of the tables nor one of these is a key without a use.
bool isReport(std::string_view text, char final) {
    constexpr std::string_view kPrivateMarkers = "<=>?";
    if (!text.empty() && kPrivateMarkers.find(text.front()) != std::string_view::npos) return true;
    if (std::ranges::any_of(text, [](char c) { return c >= 0x20 && c <= 0x2F; })) return true;
    const auto parameters = parseParameters(text);
    if (!parameters) return false;  // sub-parameters: a key in a newer keyboard protocol
    const size_t count = parameters->count;
    const int first = parameters->values[0];
    switch (final) {
    case 'I':
    case 'O': return count == 0;                                   // focus in, out
    case '~': return count == 1 && (first == 200 || first == 201);  // paste starts, ends
    case 'M':
    case 'm': return count == 3;                                   // mouse, decimal forms
    case 'R': return count == 2;                                   // cursor position
    default: return false;
    }
}

}  // namespace terminal_reports

std::ostream& operator<<(std::ostream& out, const TerminalReport& report) {
    switch (report.kind) {
    case TerminalReport::Kind::CursorStyle: return out << "CursorStyle " << report.value;
    case TerminalReport::Kind::Mode: return out << "Mode " << report.mode << '=' << report.value;
    case TerminalReport::Kind::Attributes: return out << "Attributes";
    case TerminalReport::Kind::Version: return out << "Version " << report.value;
    }
    return out << "TerminalReport(" << static_cast<int>(report.kind) << ')';
}

}  // namespace kestralin
