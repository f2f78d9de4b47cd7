// Every call to a stand-in component appends one line to the file named by
// $QELM_RECORD_FILE (when set): tests count the lines to know whether, and how, it was called.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

__attribute__((format(printf, 1, 2))) inline void RecordCall(const char* format, ...)
{
    const char* path = std::getenv("QELM_RECORD_FILE");
    if (!path || !*path)
        return;
    std::FILE* file = std::fopen(path, "a");
    if (!file)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file, format, arguments);
    va_end(arguments);
    std::fputc('\n', file);
    std::fclose(file);
}
