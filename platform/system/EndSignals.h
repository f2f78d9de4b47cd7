// Ending on a signal: a signal whose default action would end the program runs `end` on the
// GUI thread instead, so that the program leaves its event loop the normal way and every form
// is torn down (a lock puts the X server's settings back). SIGTERM, SIGINT and SIGHUP are
// always taken; the others (SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF,
// SIGXCPU, SIGXFSZ, SIGIO, SIGPWR, SIGSTKFLT and the real-time signals) only while they have
// their default action: one ignored by whoever started us stays ignored, a library's own
// handler stays. The signals of a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
// SIGSYS) keep their default action.
// A second signal of the same kind ends the process at once, but for SIGPIPE: further ones
// are ignored, so that writes to a broken pipe fail with EPIPE rather than cut the end short.
#pragma once

#include <functional>

// Takes the signals (again, after one came) and makes `end` their action. An empty `end`
// gives every signal taken its earlier action back.
void EndOnSignals(std::function<void()> end);
