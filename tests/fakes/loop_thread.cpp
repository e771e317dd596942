/*
 * Stops a GLib loop thread and joins it before releasing the loop and context, so the thread no
 * longer uses them.
 */
#include "fakes/loop_thread.h"

namespace quelvo::fakes {

void endLoopThread(GMainContext* context, GMainLoop* loop, std::thread& thread) {
  g_main_context_invoke(
      context,
      [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  thread.join();
  g_main_loop_unref(loop);
  g_main_context_unref(context);
}

}  // namespace quelvo::fakes
