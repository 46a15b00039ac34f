// The program's standard input, output and error as a careful Unix program
// treats them at its start and end: none of them is left closed, and a final
// screen that cannot be written is a failure of the run. (How the input's end
// is told is the terminal's: console/input_read.h.)
#pragma once

#include <string>

namespace kestralin {

// Opens /dev/null on each of descriptors 0-2 that is closed, so no file the
// program opens later can take its place. A closed standard output is opened
// for reading only: writing the final screen to it fails as it would have on
// the closed descriptor, and is reported. False when /dev/null cannot be opened.
bool openClosedStandardStreams();

// The exit status once the final output has been written, or failed with
// `writeError` (an errno, 0 when it went out): a successful run that lost its
// final screen ends with 1; a failure keeps its own status.
int statusAfterFinalOutput(int status, int writeError);

// The line standard error gets when the final output could not be written.
std::string writeErrorReport(int writeError);

}  // namespace kestralin
