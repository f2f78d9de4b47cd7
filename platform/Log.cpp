/*
 * Writes each message as one prefixed line to standard error.
 */
#include "Log.h"

#include <cstdio>

void LogLine(const AnsiString& text) { std::fprintf(stderr, "qelm.scr: %s\n", text.c_str()); }
