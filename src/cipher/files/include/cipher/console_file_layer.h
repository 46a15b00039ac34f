// The host's file calls with their waits spent at the console: while an open
// waits for a FIFO's other end, or a write for space in one, the screen stays
// shown and typed keys are kept; a break typed on the terminal while an open
// waits, or a signal that ends the program, ends it there, as it does
// everywhere else.
#pragma once

#include "cipher/file_layer.h"
#include "console/console.h"

namespace kestralin {

class ConsoleFileLayer final : public FileLayer {
public:
    explicit ConsoleFileLayer(Console& console) : console_(console) {}

    // Each returns once the descriptor is ready; never with EINTR.
    int awaitReadable(int fd) override;
    int awaitWritable(int fd) override;
    void interrupted() override;
    // The terminal's character set, as the operator's keys and screen have it.
    const GlyphSpelling& nameSpelling() override { return console_.nameSpelling(); }

private:
    Console& console_;
};

}  // namespace kestralin
