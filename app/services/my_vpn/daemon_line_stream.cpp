/*
 * Wraps GIO's asynchronous stream calls in coroutines that return a GError as text, and cuts
 * received bytes into lines. Both directions share the stream's cancellable, so one cancel ends
 * either. The caller appends chunks to its own buffer and takes lines off it.
 */
#include "services/my_vpn/daemon_line_stream.h"

namespace quelvo {
namespace {

// Takes ownership of the error, whose message is copied before it is freed.
std::string takeError(GError* error, const char* fallback) {
  std::string text = error ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

}  // namespace

DaemonLineStream::~DaemonLineStream() {
  cancellable.cancel();
  if (connection) g_io_stream_close(G_IO_STREAM(connection.get()), nullptr, nullptr);
}

// The line is taken by value because GIO does not copy the bytes: the coroutine's frame holds them
// until the write finishes.
Task<std::optional<std::string>> writeDaemonLine(DaemonLineStream& stream, std::string line) {
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(stream.connection.get()));
  GCancellable* cancellable = stream.cancellable.get();
  GioResult written = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
    g_output_stream_write_all_async(out, line.data(), line.size(), G_PRIORITY_DEFAULT, cancellable,
                                    cb, ud);
  });
  GError* error = nullptr;
  if (!g_output_stream_write_all_finish(out, written, nullptr, &error)) {
    co_return takeError(error, "write failed");
  }
  co_return std::nullopt;
}

Task<DaemonChunk> readDaemonChunk(DaemonLineStream& stream, gsize maxBytes) {
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(stream.connection.get()));
  GCancellable* cancellable = stream.cancellable.get();
  GioResult read = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
    g_input_stream_read_bytes_async(in, maxBytes, G_PRIORITY_DEFAULT, cancellable, cb, ud);
  });
  GError* error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(in, read, &error);
  DaemonChunk chunk;
  // Null means a failed read; the end of the stream is a GBytes of size zero, which leaves both
  // fields of the chunk empty.
  if (!bytes) {
    chunk.error = takeError(error, "read failed");
    co_return chunk;
  }
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  if (size > 0) chunk.bytes.assign(data, size);
  g_bytes_unref(bytes);
  co_return chunk;
}

// "ab\ncd" yields "ab" and leaves "cd"; a lone "\n" yields an empty line, not none.
std::optional<std::string> takeDaemonLine(std::string& buffer) {
  const size_t newline = buffer.find('\n');
  if (newline == std::string::npos) return std::nullopt;
  std::string line = buffer.substr(0, newline);
  buffer.erase(0, newline + 1);
  return line;
}

std::string withoutCarriageReturn(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace quelvo
