#pragma once
// SIGTERM and SIGHUP (a logout, `kill`, a terminal closed) end the program as the close
// boxes of its windows would, innermost first, so that what is being typed is taken and
// saved as closing the window saves it.

// Installs the handlers once; later calls do nothing. Needs the QApplication.
void closeWindowsOnTerminationSignals();
