/*
 * Runs callback-style GLib work on the main loop: an asynchronous file read awaited from a
 * coroutine, and scheduler timers. Nothing completes until the loop turns, so each test starts its
 * work first and then pumps the loop until a condition holds.
 */
#include "foundation/gio_async.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {
namespace {

Task<std::string> loadContents(GFile* file) {
  GioResult r = co_await gioAsync([file](GAsyncReadyCallback cb, gpointer ud) {
    g_file_load_contents_async(file, nullptr, cb, ud);
  });
  char* data = nullptr;
  gsize len = 0;
  GError* err = nullptr;
  if (!g_file_load_contents_finish(file, r, &data, &len, nullptr, &err)) {
    // Copy the message before g_error_free, which releases the text it points to.
    std::string msg = err->message;
    g_error_free(err);
    throw std::runtime_error(msg);
  }
  // Building from pointer and length keeps any NUL bytes; the copy must come before g_free.
  std::string out(data, len);
  g_free(data);
  co_return out;
}

TEST(GioAsync, AwaitsACallbackStyleCallOnTheMainContext) {
  char tmpl[] = "/tmp/quelvo-gio-XXXXXX";
  int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "hello", 5), 5);
  close(fd);
  GFile* file = g_file_new_for_path(tmpl);
  auto t = loadContents(file);
  ASSERT_TRUE(runMainLoopUntil([&] { return t.done(); }));
  EXPECT_EQ(t.get(), "hello");

  GFile* missing = g_file_new_for_path("/nonexistent/quelvo");
  auto bad = loadContents(missing);
  ASSERT_TRUE(runMainLoopUntil([&] { return bad.done(); }));
  EXPECT_THROW(bad.get(), std::runtime_error);
  g_object_unref(missing);
  g_object_unref(file);
  unlink(tmpl);
}

TEST(GlibScheduler, FiresOnTheRealMainLoopAndCancels) {
  bool fired = false, cancelledFired = false;
  auto h = scheduler().after(Duration(1), [&] { fired = true; });
  auto c = scheduler().after(Duration(1), [&] { cancelledFired = true; });
  // Cancelled before the loop runs, so its callback has had no chance to fire.
  c.cancel();
  ASSERT_TRUE(runMainLoopUntil([&] { return fired; }));
  EXPECT_FALSE(h.active());
  h.cancel();  // harmless after firing
  EXPECT_FALSE(cancelledFired);
}

}  // namespace
}  // namespace quelvo
