/*
 * Sends one JSON request over a fresh socket connection and turns what comes of it into a
 * DaemonReply. call() encodes the line, connects under a limit of its own, reports the connect to
 * DaemonPresence, checks the peer for methods that carry a secret, then writes and reads under the
 * method's time-out. Reading cuts the received chunks into lines, and consider() decides whether a
 * line is the answer, something to pass over or a failure that ends the exchange.
 */
#include "services/my_vpn/daemon_client.h"

#include <fmt/format.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>

#include "foundation/cancellation.h"
#include "foundation/gio_async.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "models/lenient_text.h"
#include "services/free_vpn/free_session_id.h"
#include "services/my_vpn/daemon_line_stream.h"
#include "services/my_vpn/daemon_presence.h"
#include "services/my_vpn/daemon_transport.h"
#include "services/my_vpn/linux_app_routes.h"

namespace quelvo {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr gsize kReadChunkBytes = 64 * 1024;

DaemonReply transportFailure(std::string message) {
  return DaemonReply::failure(kDaemonTransport, std::move(message));
}

// What one line of the stream is to the exchange.
enum class LineKind { skip, reply, notJson, tooDeep };

// A line with a non-empty "event" is passed over unless its id is the string "1", the id
// requestLine() writes; {"event":"x","id":1} is skipped because its id is a number. An object
// without an event is taken as the reply whatever its id. JSON that is not an object, such as a
// bare number, is skipped too.
LineKind classify(const std::string& line, json& parsed) {
  if (trimText(line).empty()) return LineKind::skip;
  std::string error;
  parsed = parseJsonBounded(line, &error);
  if (parsed.is_discarded()) return error == kJsonTooDeep ? LineKind::tooDeep : LineKind::notJson;
  if (!parsed.is_object()) return LineKind::skip;
  auto event = parsed.find("event");
  if (event != parsed.end() && event->is_string() &&
      !event->get_ref<const std::string&>().empty()) {
    auto id = parsed.find("id");
    const bool ours =
        id != parsed.end() && id->is_string() && id->get_ref<const std::string&>() == "1";
    return ours ? LineKind::reply : LineKind::skip;
  }
  return LineKind::reply;
}

// The outcome of a line that ends the exchange, or none to read on.
std::optional<DaemonReply> consider(const std::string& raw) {
  // Measured before the text is checked or parsed, and with a trailing "\r" still counted: 1048576
  // bytes pass, 1048577 do not.
  if (raw.size() > kDaemonReplyLineCap) {
    return transportFailure(
        fmt::format("the daemon sent a line longer than {} bytes", kDaemonReplyLineCap));
  }
  const std::string line = withoutCarriageReturn(raw);
  if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) {
    return transportFailure("the daemon sent bytes that are not valid UTF-8");
  }
  json parsed;
  switch (classify(line, parsed)) {
    case LineKind::skip:
      return std::nullopt;
    case LineKind::notJson:
      return transportFailure("the daemon sent a line that is not JSON");
    case LineKind::tooDeep:
      return transportFailure("the daemon sent a reply nested too deeply");
    case LineKind::reply:
      return DaemonReply::fromReplyObject(parsed);
  }
  return std::nullopt;
}

// The stream comes in as a shared pointer, so the connection and its cancellable live at least as
// long as this coroutine's frame, even when call() has stopped waiting.
Task<DaemonReply> runExchange(std::shared_ptr<DaemonLineStream> ex, std::string method,
                              std::string line) {
  if (auto failed = co_await writeDaemonLine(*ex, std::move(line))) {
    co_return transportFailure(std::move(*failed));
  }

  std::string buffer;
  for (;;) {
    // One chunk can hold several lines, so the buffer is emptied of whole lines before the next
    // read. With an event line and {"ok":true} in one chunk, the first is skipped and the second
    // returned without reading again.
    while (auto raw = takeDaemonLine(buffer)) {
      if (auto verdict = consider(*raw)) co_return *verdict;
    }
    // What remains here is an unfinished line. Past the cap consider() is certain to return its
    // too-long failure, which is why the result is dereferenced unchecked. As a read adds at most
    // 65536 bytes, the buffer never exceeds 1114112.
    if (buffer.size() > kDaemonReplyLineCap) co_return *consider(buffer);

    DaemonChunk chunk = co_await readDaemonChunk(*ex, kReadChunkBytes);
    if (chunk.error) co_return transportFailure(std::move(*chunk.error));
    if (chunk.bytes.empty()) {
      // The stream ended: a last line without its line feed still counts.
      if (!buffer.empty()) {
        if (auto verdict = consider(buffer)) co_return *verdict;
      }
      co_return transportFailure("the daemon closed the connection without answering " + method);
    }
    buffer += chunk.bytes;
  }
}

// A connector that throws still ends in an outcome.
Task<DaemonConnectOutcome> guardedConnect(DaemonConnector connector, std::string path,
                                          std::shared_ptr<Cancellable> cancellable) {
  DaemonConnectOutcome outcome;
  try {
    // This frame's share of the cancellable keeps the pointer handed to the connector valid while
    // the connect is pending.
    outcome = co_await connector(path, cancellable->get());
  } catch (const std::exception& e) {
    outcome.error = e.what();
  } catch (...) {
    rethrowIfCancelled();
    outcome.error = "connect failed";
  }
  co_return outcome;
}

// Cuts off fractions: 2500 ms reads as 2, and a limit under one second as 0.
long long wholeSeconds(Duration d) {
  return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

}  // namespace

// Names are matched whole, so a method not listed here gets the 10 second default.
Duration daemonMethodTimeout(std::string_view method) {
  using std::chrono::seconds;
  if (method == "connect") return kDaemonConnectMethodTimeout;
  if (method == "disconnect" || method == "trial_stop") return kDaemonDisconnectTimeout;
  if (method == "kestrix.block_notice" || method == "kestrix.blocked_events") return seconds(3);
  if (method == "trial_start") return seconds(160);
  return kDaemonCallTimeout;
}

// call() checks the peer only for the methods named here, so a new method whose parameters hold a
// secret must be added.
bool daemonMethodCarriesSecret(std::string_view method) {
  // "kestrix.block_notice" carries the session binding of the blocked-site custody.
  return method == "auth.login" || method == "connect" || method == "trial_start" ||
         method == "kestrix.block_notice";
}

std::string DaemonClient::socketPath() {
  if (const char* env = std::getenv(kDaemonSocketEnv)) {
    std::string path = trimText(env);
    if (!path.empty()) return path;
  }
  return kDefaultDaemonSocketPath;
}

// Inside strings dump() escapes line feeds, so the only raw "\n" is the one that ends the request.
// It throws on text that is not valid UTF-8, which call() catches.
std::string DaemonClient::requestLine(std::string_view method,
                                      const std::optional<ordered_json>& params) {
  ordered_json request = ordered_json::object();
  request["id"] = "1";
  request["method"] = std::string(method);
  if (params) request["params"] = *params;
  return request.dump() + "\n";
}

// Fields that are empty, zero or off are left out rather than sent as null. A request with only a
// protocol "p" becomes {"protocol":"p","wait":true}.
ordered_json DaemonClient::connectParams(const DaemonConnectRequest& r) {
  ordered_json params = ordered_json::object();
  if (r.serviceId && !r.serviceId->empty()) params["service"] = *r.serviceId;
  if (!r.protocol.empty()) params["protocol"] = r.protocol;
  if (!r.configText.empty()) params["config_text"] = r.configText;
  params["wait"] = true;
  if (r.serviceId && isFreeSessionId(*r.serviceId)) {
    params["source"] = "app";
    params["client_capabilities"] = ordered_json::array({"free_vpn_v1"});
  }
  if (r.blockNoticeConfiguration)
    params["block_notice_configuration"] = *r.blockNoticeConfiguration;
  if (r.companyActivityVersion > 0) params["company_activity_version"] = r.companyActivityVersion;
  // Filtered here too: the keys reach the privileged daemon. A repeated key keeps its first route.
  const AppRoutes routes = appRoutesForLinux(r.appRoutes);
  if (!routes.empty()) {
    ordered_json map = ordered_json::object();
    for (const auto& route : routes) {
      if (!map.contains(route.key)) map[route.key] = route.destination;
    }
    params["app_routes"] = std::move(map);
  }
  // False and none give the same request, one without the key.
  if (r.killSwitch.value_or(false)) params["killswitch"] = true;
  return params;
}

Task<DaemonReply> DaemonClient::call(std::string method, std::optional<ordered_json> params,
                                     std::optional<Duration> timeout) {
  const std::string path = socketPath();
  // A caller's limit wins over the method's own. It covers only the exchange, not the connect:
  // status may take 3 s to connect and another 10 s to answer.
  const Duration limit = timeout.value_or(daemonMethodTimeout(method));
  std::string line;
  // Encoding comes before the connect, so a request that cannot be encoded opens no connection and
  // leaves the presence alone. An empty line marks that failure, since an encoded one holds at
  // least its line feed.
  try {
    line = requestLine(method, params);
  } catch (const std::exception& e) {
    line.clear();
    logLine(LogLevel::debug, std::string("[daemon] cannot encode ") + method + ": " + e.what());
  }
  if (line.empty()) co_return transportFailure("the request for " + method + " cannot be encoded");

  auto cancellable = std::make_shared<Cancellable>();
  auto connected = co_await withTimeout(guardedConnect(daemonConnector(), path, cancellable),
                                        kDaemonConnectLimit);
  // A connect that hangs says nothing of whether a daemon is there (a busy one, a slow machine):
  // only a refused or missing socket moves the daemon's presence.
  const bool hung = !connected;
  if (!hung) DaemonPresence::instance().noteConnectOutcome(path, *connected);
  if (hung) {
    cancellable->cancel();
    // Gives the hung connect the shape of a failed one, so the branch below answers both; with
    // access not denied, the caller gets kDaemonUnavailable.
    connected = DaemonConnectOutcome{nullptr, false, "timed out after 3 s"};
  }
  if (!connected->connection) {
    if (connected->accessDenied) {
      logLine(LogLevel::debug, "[daemon] no access to " + path + ": " + connected->error);
      co_return DaemonReply::failure(kDaemonPermissionDenied, "this account may not open " + path);
    }
    logLine(LogLevel::debug, "[daemon] not listening on " + path + ": " + connected->error);
    co_return DaemonReply::failure(kDaemonUnavailable,
                                   "no QuelvoVPN daemon is listening on " + path);
  }

  auto ex = std::make_shared<DaemonLineStream>();
  ex->connection = connected->connection;
  // Drops the outcome's reference, so it does not hold the connection open beyond the life of the
  // stream.
  connected.reset();

  // Needs the open connection, and must stay ahead of runExchange(), which writes the line with
  // the secret.
  if (daemonMethodCarriesSecret(method)) {
    const auto peer = daemonPeerCredentials()(ex->connection.get());
    const bool defaultPath = path == kDefaultDaemonSocketPath;
    if (!daemonPeerTrusted(peer, defaultPath, static_cast<uint32_t>(getuid()))) {
      const std::string who = peer ? fmt::format("user {}", *peer) : std::string("an unknown user");
      logLine(LogLevel::debug,
              "[daemon] refusing to send " + method + " to " + who + " on " + path);
      co_return DaemonReply::failure(
          kDaemonUnavailable,
          "no trusted QuelvoVPN daemon is listening on " + path + " (it runs as " + who + ")");
    }
  }

  auto reply = co_await withTimeout(runExchange(ex, method, std::move(line)), limit);
  // After a time-out a write or read may still be pending on the stream; cancelling lets it end.
  // After a reply there is nothing left to abandon.
  ex->cancellable.cancel();
  if (!reply) {
    co_return DaemonReply::failure(
        kDaemonTimeout,
        fmt::format("the daemon did not answer {} within {}s", method, wholeSeconds(limit)));
  }
  co_return std::move(*reply);
}

// Not a coroutine itself: connectParams() copies what it needs before the task is returned, so the
// request need not outlive this call.
Task<DaemonReply> DaemonClient::connect(const DaemonConnectRequest& request) {
  return call("connect", connectParams(request), kDaemonConnectMethodTimeout);
}

Task<DaemonReply> DaemonClient::disconnect(std::string source) {
  ordered_json params = ordered_json::object();
  params["source"] = std::move(source);
  return call("disconnect", std::move(params), kDaemonDisconnectTimeout);
}

Task<DaemonReply> DaemonClient::status() { return call("status"); }
Task<DaemonReply> DaemonClient::version() { return call("version"); }
Task<DaemonReply> DaemonClient::protocolsList() { return call("protocols.list"); }

}  // namespace quelvo
