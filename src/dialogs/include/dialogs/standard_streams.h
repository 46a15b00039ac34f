// The program's standard input, output and error as a careful Unix program
// treats them: none of them is left closed, the end of input is judged from
// what poll() and read() report, and a final screen that cannot be written is
// a failure of the run.
#pragma once

#include <cstddef>
#include <string>

namespace kestralin {

// Opens /dev/null on each of descriptors 0-2 that is closed, so no file the
// program opens later can take its place. A closed standard output is opened
// for reading only: writing the final screen to it fails as it would have on
// the closed descriptor, and is reported. False when /dev/null cannot be opened.
bool openClosedStandardStreams();

// What one look at standard input amounts to, once poll() gave `revents` for
// it and, unless it is invalid (POLLNVAL), read() gave `result` with `error`
// as errno. An input in error or hung up that yields no bytes has ended: it
// must never be polled again in a loop.
enum class InputRead { Bytes, Again, Ended };
InputRead judgeInputRead(short revents, std::ptrdiff_t result, int error);

// The exit status once the final output has been written, or failed with
// `writeError` (an errno, 0 when it went out): a successful run that lost its
// final screen ends with 1; a failure keeps its own status.
int statusAfterFinalOutput(int status, int writeError);

// The line standard error gets when the final output could not be written.
std::string writeErrorReport(int writeError);

}  // namespace kestralin
