/*
 * Runs a program to its end and returns its exit state with both output streams. The coroutine
 * starts the process, suspends while GIO feeds the input and drains the pipes, then collects the
 * results. Failing to start or to communicate throws, while a non-zero exit status is an ordinary
 * result.
 */
#include "desktop/process_launcher_plugin.h"

#include <gio/gio.h>

#include "foundation/gio_async.h"

namespace quelvo::desktop {
namespace {
// Takes over the caller's reference and releases it. The explicit length keeps zero bytes in the
// output.
std::string textOf(GBytes* bytes) {
  if (!bytes) return {};
  gsize n = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &n));
  std::string s(data ? data : "", n);
  g_bytes_unref(bytes);
  return s;
}
}  // namespace

Task<ProcessResult> SubprocessLauncher::run(ProcessRequest request) {
  if (request.argv.empty()) throw PlatformException(kSpawnFailed, "no program given");
  std::vector<const gchar*> argv;
  for (const auto& a : request.argv) argv.push_back(a.c_str());
  // The vector borrows its strings from request.argv, and GLib finds its end by this null.
  argv.push_back(nullptr);
  const auto flags = static_cast<GSubprocessFlags>(
      G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE |
      (request.input ? G_SUBPROCESS_FLAGS_STDIN_PIPE : G_SUBPROCESS_FLAGS_STDIN_INHERIT));
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(argv.data(), flags, &error);
  if (!process) {
    std::string message = error->message;
    g_error_free(error);
    throw PlatformException(kSpawnFailed, message);
  }
  // Input that is present but empty still gets a pipe, so the program reads end of input instead
  // of inheriting stdin.
  GBytes* input =
      request.input ? g_bytes_new(request.input->data(), request.input->size()) : nullptr;
  GioResult r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
    g_subprocess_communicate_async(process, input, nullptr, cb, ud);
  });
  if (input) g_bytes_unref(input);
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  const bool ok = g_subprocess_communicate_finish(process, r, &out, &err, &error);
  ProcessResult result;
  // Both buffers are converted before the result is checked, so they are released on the failure
  // path too.
  result.output = textOf(out);
  result.errorOutput = textOf(err);
  if (!ok) {
    std::string message = error ? error->message : "communication failed";
    if (error) g_error_free(error);
    g_object_unref(process);
    throw PlatformException("process_error", message);
  }
  // The exit status is defined only after a normal exit; a program ended by a signal reports
  // exited false and -1.
  result.exited = g_subprocess_get_if_exited(process);
  result.exitStatus = result.exited ? g_subprocess_get_exit_status(process) : -1;
  g_object_unref(process);
  co_return result;
}

}  // namespace quelvo::desktop
