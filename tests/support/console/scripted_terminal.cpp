#include "console/scripted_terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>

namespace kestralin {

ScriptedTerminal::ScriptedTerminal(std::string_view keys, Options options) : options_(options) { type(keys); }

void ScriptedTerminal::type(std::string_view keys) {
    if (!keys.empty()) script_.push_back({Input::Kind::Bytes, std::string(keys)});
}

void ScriptedTerminal::signal(int number) { script_.push_back({Input::Kind::Signal, {}, number}); }

void ScriptedTerminal::resize(TerminalCaps caps) { script_.push_back({Input::Kind::Resize, {}, 0, caps}); }

void ScriptedTerminal::later(std::chrono::milliseconds gap) { script_.push_back({Input::Kind::Timeout, {}, 0, {}, gap}); }

// Everything up to the next gap is there at once. A wait with a timeout
// passes that much of a gap (or of an ended script) and times out; a wait
// without one passes the whole gap, or finds the input ended.
TerminalPort::Input ScriptedTerminal::read(uint8_t* buffer, size_t size, std::optional<std::chrono::milliseconds> timeout) {
    if (endSignal_ != 0) return {Input::Kind::Signal, 0, endSignal_};
    while (!script_.empty() && script_.front().kind == Input::Kind::Timeout) {
        Step& gap = script_.front();
        if (timeout && *timeout < gap.gap) {
            clock_ += *timeout;
            gap.gap -= *timeout;
            return {Input::Kind::Timeout};
        }
        clock_ += gap.gap;
        script_.pop_front();
    }
    if (script_.empty()) {
        if (timeout) {
            clock_ += *timeout;
            return {Input::Kind::Timeout};
        }
        ranOut_ = true;
        return {Input::Kind::End};
    }
    Step& step = script_.front();
    // No space for bytes: they stay in the script, and the wait times out.
    if (size == 0 && step.kind == Input::Kind::Bytes) {
        if (timeout) clock_ += *timeout;
        return {Input::Kind::Timeout};
    }
    switch (step.kind) {
        case Input::Kind::Bytes: {
            const size_t count = std::min(size, step.keys.size());
            std::memcpy(buffer, step.keys.data(), count);
            step.keys.erase(0, count);
            if (step.keys.empty()) script_.pop_front();
            return {Input::Kind::Bytes, count};
        }
        case Input::Kind::Signal:
            endSignal_ = step.signal;
            script_.pop_front();
            return {Input::Kind::Signal, 0, endSignal_};
        case Input::Kind::Resize:
            options_.caps = step.caps;
            script_.pop_front();
            return {Input::Kind::Resize};
        case Input::Kind::Timeout:
        case Input::Kind::End:
        case Input::Kind::Ready:
            break;
    }
    script_.pop_front();
    return {Input::Kind::End};
}

size_t ScriptedTerminal::unreadBytes() const {
    size_t count = 0;
    for (const Step& step : script_) count += step.keys.size();
    return count;
}

// Without input, scripted keys wait unread; signals, resizes and gaps still come.
TerminalPort::Input ScriptedTerminal::readOrReady(int fd, bool withInput, uint8_t* buffer, size_t size,
                                                  std::optional<std::chrono::milliseconds> timeout) {
    // No space for bytes is no input wanted, as poll() passes over the real terminal then.
    const bool stepDue = !script_.empty() && ((withInput && size > 0) || script_.front().kind != Input::Kind::Bytes);
    if (endSignal_ != 0 || stepDue) return read(buffer, size, timeout);
    pollfd ready{fd, POLLIN, 0};
    int found = 0;
    do {
        found = poll(&ready, 1, timeout ? 0 : -1);
    } while (found < 0 && errno == EINTR);
    if (found != 0) return {Input::Kind::Ready};
    clock_ += *timeout;
    return {Input::Kind::Timeout};
}

void ScriptedTerminal::write(std::string_view bytes) {
    if (!options_.outputIsTerminal || bytes.empty()) return;
    sent_ += bytes;
    ++frames_;
}

}  // namespace kestralin
