// Lines on standard error: how the program says why it ends, or runs, without doing all
// of its job, where no box can or should be shown (a locker, a hack inside another program).
#pragma once

#include <string>

// Writes "qelm.scr: <text>" and a line end.
void LogLine(const std::string& text);
