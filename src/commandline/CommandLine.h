#pragma once
// The program's command line: with no command it opens the catalogue window (on the file
// named, if any); a command runs headless, needs no display, and says on stderr what went
// wrong.
namespace CommandLine {

// Runs the program for its arguments; returns the exit code.
int run(int argc, char *argv[]);

} // namespace CommandLine
