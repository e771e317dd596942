#include "services/my_vpn/daemon_status_feed.h"

#include <gio/gio.h>

#include "foundation/gio_async.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "services/my_vpn/daemon_client.h"
#include "services/my_vpn/daemon_presence.h"
#include "services/my_vpn/daemon_reply.h"
#include "services/my_vpn/daemon_transport.h"

namespace quelvo {
namespace {

constexpr gsize kReadChunk = 16 * 1024;

std::unique_ptr<DaemonStatusFeed>& slot() {
  static auto feed = std::make_unique<DaemonStatusFeed>();
  return feed;
}

// What one line says about the subscription.
enum class Line { news, refused, broken };

Line classify(const std::string& raw) {
  if (raw.size() > kDaemonReplyLineCap) return Line::broken;
  std::string line = raw;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const auto parsed = parseJsonBounded(line);
  if (parsed.is_discarded() || !parsed.is_object()) return Line::broken;
  // The answer to the subscription itself carries its id; pushed lines carry an event name.
  if (parsed.contains("event")) return Line::news;
  return DaemonReply::fromReplyObject(parsed).ok() ? Line::news : Line::refused;
}

}  // namespace

struct DaemonStatusFeed::Connection {
  DaemonConnectionPtr stream;
  Cancellable cancellable;
  ~Connection() {
    cancellable.cancel();
    if (stream) g_io_stream_close(G_IO_STREAM(stream.get()), nullptr, nullptr);
  }
};

DaemonStatusFeed& DaemonStatusFeed::instance() { return *slot(); }

void DaemonStatusFeed::resetForTest() { slot() = std::make_unique<DaemonStatusFeed>(); }

DaemonStatusFeed::~DaemonStatusFeed() {
  lifetime_.invalidate();
  // The reading task holds the connection too: cancelling ends its read.
  if (open_) open_->cancellable.cancel();
}

void DaemonStatusFeed::start() {
  if (open_ || !offered_) return;
  open_ = std::make_shared<Connection>();
  spawn(run(open_), "daemon status feed");
}

Task<void> DaemonStatusFeed::run(std::shared_ptr<Connection> connection) {
  const Alive alive = lifetime_.token();
  GCancellable* cancellable = connection->cancellable.get();
  bool refused = false;
  try {
    const std::string path = DaemonClient::socketPath();
    auto connected =
        co_await withTimeout(daemonConnector()(path, cancellable), kDaemonConnectLimit);
    if (!alive || open_ != connection) co_return;
    // Like every call, a refused or missing socket tells the daemon's presence (a hung one does
    // not): that is what opens the feed again once the daemon is back.
    if (connected && !connected->connection) {
      DaemonPresence::instance().noteConnect(
          path,
          std::string(connected->accessDenied ? kDaemonPermissionDenied : kDaemonUnavailable));
    }
    if (!connected || !connected->connection) throw std::runtime_error("no daemon");
    DaemonPresence::instance().noteConnect(path, std::nullopt);
    connection->stream = connected->connection;
    GIOStream* stream = G_IO_STREAM(connection->stream.get());
    GOutputStream* out = g_io_stream_get_output_stream(stream);
    GInputStream* in = g_io_stream_get_input_stream(stream);

    const std::string request = DaemonClient::requestLine("events", std::nullopt);
    GioResult written = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
      g_output_stream_write_all_async(out, request.data(), request.size(), G_PRIORITY_DEFAULT,
                                      cancellable, cb, ud);
    });
    if (!g_output_stream_write_all_finish(out, written, nullptr, nullptr)) {
      throw std::runtime_error("write failed");
    }
    std::string buffer;
    for (bool ended = false; !ended;) {
      GioResult read = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
        g_input_stream_read_bytes_async(in, kReadChunk, G_PRIORITY_DEFAULT, cancellable, cb, ud);
      });
      GBytes* bytes = g_input_stream_read_bytes_finish(in, read, nullptr);
      if (!alive || open_ != connection) {
        if (bytes) g_bytes_unref(bytes);
        co_return;
      }
      gsize size = 0;
      const auto* data = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
      if (size > 0) buffer.append(data, size);
      if (bytes) g_bytes_unref(bytes);
      if (size == 0) break;  // the daemon closed the connection, or the read failed
      bool news = false;
      for (size_t newline; (newline = buffer.find('\n')) != std::string::npos;) {
        const Line line = classify(buffer.substr(0, newline));
        buffer.erase(0, newline + 1);
        if (line != Line::news) {
          refused = line == Line::refused;
          ended = true;
          break;
        }
        following_ = news = true;
      }
      if (buffer.size() > kDaemonReplyLineCap) ended = true;
      if (news && !ended) changes_.notifyListeners();
    }
  } catch (...) {
  }
  if (!alive || open_ != connection) co_return;
  if (refused) {
    offered_ = false;
    logLine(LogLevel::debug, "[daemon] no status events: asking on a beat");
  }
  following_ = false;
  open_.reset();
  changes_.notifyListeners();
}

}  // namespace quelvo
