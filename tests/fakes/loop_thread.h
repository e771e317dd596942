// A fake's own GLib loop on a thread of its own: ended from the test's thread.
#pragma once

#include <glib.h>

#include <thread>

namespace quelvo::fakes {

// Quits `loop` from inside its context, joins the thread that runs it, then drops both; pending
// sources of the context go with it.
void endLoopThread(GMainContext* context, GMainLoop* loop, std::thread& thread);

}  // namespace quelvo::fakes
