#include "Log.h"

#include <cstdio>

// A message may hold line breaks (a path, a system text): one line per report all the same.
void LogLine(const std::string& text)
{
    std::string line = text;
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    std::fprintf(stderr, "qelm.scr: %s\n", line.c_str());
}
