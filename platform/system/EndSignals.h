// Ending on a signal: SIGTERM, SIGINT and SIGHUP run `end` on the GUI thread, so that the
// program leaves its event loop the normal way and every form is torn down (a lock puts
// the X server's settings back). A second signal of the same kind ends the process at once.
#pragma once

#include <functional>

// Installs the handlers once; later calls only replace `end`.
void EndOnSignals(std::function<void()> end);
