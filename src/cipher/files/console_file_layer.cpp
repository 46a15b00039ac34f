#include "cipher/console_file_layer.h"

namespace kestralin {

int ConsoleFileLayer::awaitReadable(int fd) {
    console_.awaitReadable(fd);
    return 0;
}

int ConsoleFileLayer::awaitWritable(int fd) {
    console_.awaitWritable(fd);
    return 0;
}

// showWhileWorking() ends the program when a terminating signal has come.
void ConsoleFileLayer::interrupted() { console_.showWhileWorking(); }

}  // namespace kestralin
