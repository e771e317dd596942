#include "services/my_vpn/daemon_status_feed.h"

#include <gio/gio.h>

#include "foundation/gio_async.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "services/my_vpn/daemon_client.h"
#include "services/my_vpn/daemon_line_stream.h"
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
  const std::string line = withoutCarriageReturn(raw);
  const auto parsed = parseJsonBounded(line);
  if (parsed.is_discarded() || !parsed.is_object()) return Line::broken;
  // The answer to the subscription itself carries its id; pushed lines carry an event name.
  if (parsed.contains("event")) return Line::news;
  return DaemonReply::fromReplyObject(parsed).ok() ? Line::news : Line::refused;
}

}  // namespace

struct DaemonStatusFeed::Connection : DaemonLineStream {};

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
    if (connected) DaemonPresence::instance().noteConnectOutcome(path, *connected);
    if (!connected || !connected->connection) throw std::runtime_error("no daemon");
    connection->connection = connected->connection;

    const std::string request = DaemonClient::requestLine("events", std::nullopt);
    if (co_await writeDaemonLine(*connection, request)) throw std::runtime_error("write failed");
    std::string buffer;
    for (bool ended = false; !ended;) {
      DaemonChunk chunk = co_await readDaemonChunk(*connection, kReadChunk);
      if (!alive || open_ != connection) co_return;
      // The daemon closed the connection, or the read failed.
      if (chunk.bytes.empty()) break;
      buffer += chunk.bytes;
      bool news = false;
      while (auto raw = takeDaemonLine(buffer)) {
        const Line line = classify(*raw);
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
