#include "features/nopay/checks/ssh_banner_probe.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "channels/plugin_registry.h"
#include "features/nopay/nopay_config.h"
#include "features/nopay/state/nopay_clock.h"
#include "foundation/gio_async.h"
#include "foundation/log.h"
#include "localization/text_case.h"
#include "platform/network_interfaces.h"

namespace quelvo {

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr Logger kBannerLog("nopay");
constexpr milliseconds kBannerAttemptCap{2500};
constexpr milliseconds kBannerRaceCap{1500};
constexpr milliseconds kBannerMinWait{250};

// A cancellable that timers may hold after the attempt has gone.
using SharedCancel = std::shared_ptr<GCancellable>;

SharedCancel bannerCancellable() {
  return SharedCancel(g_cancellable_new(), [](GCancellable* c) { g_object_unref(c); });
}

TimerHandle bannerCancelAfter(Duration limit, const SharedCancel& cancel) {
  return scheduler().after(limit, [cancel] { g_cancellable_cancel(cancel.get()); });
}

bool bannerOwnAddress(GInetAddress* address) {
  try {
    auto interfaces = platformService<NetworkInterfaces>();
    if (!interfaces) return false;
    for (const auto& i : interfaces->list()) {
      for (const auto& text : i.addresses) {
        GInetAddress* own = g_inet_address_new_from_string(text.c_str());
        if (own == nullptr) continue;
        const bool same = g_inet_address_equal(own, address);
        g_object_unref(own);
        if (same) return true;
      }
    }
  } catch (const std::exception& e) {
    kBannerLog.debug("interfaces not listed: {}", e.what());
  }
  return false;
}

// An attempt's own socket: closed and released on every way out.
struct BannerConnection {
  GSocketConnection* connection = nullptr;
  ~BannerConnection() {
    if (connection == nullptr) return;
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    g_object_unref(connection);
  }
};

int64_t bannerMs(const NopayClock& clock, microseconds start) {
  return (clock.monotonic() - start).count() / 1000;
}

// One attempt; reads nothing of the runner, so an attempt left behind by a settled race may
// outlive it (the clock may not).
Task<std::optional<std::string>> bannerOnce(const NopayClock* clock, bool allowLocal,
                                            ProbeTarget target, Duration timeout) {
  const microseconds start = clock->monotonic();
  const SharedCancel cancel = bannerCancellable();
  ScopedTimer deadline = bannerCancelAfter(timeout, cancel);
  GError* error = nullptr;

  GResolver* resolver = g_resolver_get_default();
  GioResult resolved = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
    g_resolver_lookup_by_name_async(resolver, target.host.c_str(), cancel.get(), cb, ud);
  });
  GList* addresses = g_resolver_lookup_by_name_finish(resolver, resolved, &error);
  g_object_unref(resolver);
  if (error != nullptr) {
    const bool timedOut = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    std::string code = timedOut ? "timeout" : SshBannerProbeRunner::_socketCode(error);
    g_error_free(error);
    co_return code;
  }
  bool refused = addresses == nullptr;
  GInetAddress* first = nullptr;
  for (GList* a = addresses; a != nullptr; a = a->next) {
    auto* address = G_INET_ADDRESS(a->data);
    if (first == nullptr) first = G_INET_ADDRESS(g_object_ref(address));
    const bool loopbackOrOwn = g_inet_address_get_is_loopback(address) || bannerOwnAddress(address);
    const bool neverReachable =
        g_inet_address_get_is_link_local(address) || g_inet_address_get_is_any(address);
    if (neverReachable || (loopbackOrOwn && !allowLocal)) refused = true;
  }
  g_resolver_free_addresses(addresses);
  if (refused) {
    if (first != nullptr) g_object_unref(first);
    kBannerLog.debug("banner target {} refused: a local address", target.cid);
    co_return std::string("refused");
  }

  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_enable_proxy(client, FALSE);  // the server itself, never a proxy
  GSocketAddress* remote = g_inet_socket_address_new(first, static_cast<guint16>(target.port));
  g_object_unref(first);
  GioResult connected = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
    g_socket_client_connect_async(client, G_SOCKET_CONNECTABLE(remote), cancel.get(), cb, ud);
  });
  BannerConnection owned;
  owned.connection = g_socket_client_connect_finish(client, connected, &error);
  g_object_unref(remote);
  g_object_unref(client);
  if (owned.connection == nullptr) {
    std::string code = "timeout";
    if (error != nullptr && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      code = SshBannerProbeRunner::_socketCode(error);
    }
    if (error != nullptr) g_error_free(error);
    co_return code;
  }

  const auto left = std::chrono::duration_cast<milliseconds>(timeout) -
                    std::chrono::duration_cast<milliseconds>(clock->monotonic() - start);
  const SharedCancel reading = bannerCancellable();
  deadline = bannerCancelAfter(std::max(left, kBannerMinWait), reading);
  GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(owned.connection));
  guint8 chunk[64];
  GioResult read = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
    g_input_stream_read_async(input, chunk, sizeof(chunk), G_PRIORITY_DEFAULT, reading.get(), cb,
                              ud);
  });
  const gssize got = g_input_stream_read_finish(input, read, &error);
  if (error != nullptr) {
    g_error_free(error);
    co_return std::string("tcp_no_banner");
  }
  // The first 8 bytes as Latin-1: "SSH-" is plain ASCII, so the bytes compare as they are.
  const size_t head = std::min<size_t>(static_cast<size_t>(std::max<gssize>(got, 0)), 8);
  if (head >= 4 && std::memcmp(chunk, "SSH-", 4) == 0) co_return std::nullopt;
  co_return std::string("tcp_no_banner");
}

Task<void> bannerRaceEntry(Task<std::optional<std::string>> attempt, int64_t port,
                           Completer<std::optional<int64_t>> first,
                           std::shared_ptr<size_t> remaining) {
  bool ok = false;
  try {
    ok = !(co_await attempt).has_value();
  } catch (const std::exception&) {
    ok = false;
  }
  if (ok) first.complete(std::optional<int64_t>(port));
  if (--*remaining == 0) first.complete(std::optional<int64_t>());
}

Task<ProbeResult> bannerReported(
    Task<ProbeResult> probe, std::shared_ptr<std::function<void(const ProbeResult&)>> onResult) {
  ProbeResult result = co_await probe;
  try {
    if (*onResult) (*onResult)(result);
  } catch (const std::exception& e) {
    kBannerLog.debug("probe result not taken: {}", e.what());
  }
  co_return result;
}

}  // namespace

SshBannerProbeRunner::SshBannerProbeRunner(const NopayClock& clock)
    : SshBannerProbeRunner(clock, NopayConfig::current().allowLocalTargets) {}

SshBannerProbeRunner::SshBannerProbeRunner(const NopayClock& clock, bool allowLocalTargets)
    : clock_(clock), allowLocalTargets_(allowLocalTargets) {}

int64_t SshBannerProbeRunner::msSince(microseconds start) const { return bannerMs(clock_, start); }

std::string SshBannerProbeRunner::_socketCode(const GError* error) {
  if (error == nullptr) return "timeout";
  const std::string text = lowerAscii(error->message != nullptr ? error->message : "");
  auto has = [&](const char* part) { return text.find(part) != std::string::npos; };
  if (has("refused")) return "refused";
  if (has("no route") || has("unreachable")) return "no_route";
  if (has("lookup") || has("nodename")) return "dns";
  // The platform's own codes, for texts worded otherwise (or translated).
  if (error->domain == G_RESOLVER_ERROR) return "dns";
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
        return "refused";
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
        return "no_route";
      default:
        break;
    }
  }
  return "timeout";
}

bool SshBannerProbeRunner::_isLocalAddress(GInetAddress* address) {
  return g_inet_address_get_is_loopback(address) || g_inet_address_get_is_link_local(address) ||
         g_inet_address_get_is_any(address) || bannerOwnAddress(address);
}

Task<std::optional<std::string>> SshBannerProbeRunner::_once(ProbeTarget target,
                                                             Duration timeout) const {
  return bannerOnce(&clock_, allowLocalTargets_, std::move(target), timeout);
}

Task<std::optional<int64_t>> SshBannerProbeRunner::_raceFallbackPorts(ProbeTarget target,
                                                                      Duration timeout) const {
  std::vector<int64_t> ports;
  for (int64_t port : fallbackPorts) {
    if (port != target.port) ports.push_back(port);
  }
  if (ports.empty()) return readyTask(std::optional<int64_t>());
  Completer<std::optional<int64_t>> first;
  auto remaining = std::make_shared<size_t>(ports.size());
  for (int64_t port : ports) {
    ProbeTarget copy = target;
    copy.port = port;
    spawn(bannerRaceEntry(_once(std::move(copy), timeout), port, first, remaining),
          "nopay banner race");
  }
  return first.future();
}

Task<ProbeResult> SshBannerProbeRunner::probeOne(ProbeTarget target, NopayProbeSpec spec) const {
  const microseconds start = clock_.monotonic();
  const milliseconds attemptTimeout = std::min(spec.timeout(), kBannerAttemptCap);
  const milliseconds raceTimeout = std::min(attemptTimeout, kBannerRaceCap);
  int64_t tries = 0;
  bool raced = false;
  std::optional<std::string> code;
  while (tries < spec.tries) {
    const microseconds attemptStart = clock_.monotonic();
    Task<std::optional<std::string>> attempt = _once(target, attemptTimeout);
    code = co_await attempt;
    ++tries;
    if (!code)
      co_return ProbeResult{target.cid, true,         msSince(attemptStart),
                            tries,      std::nullopt, target.port};
    if (!raced && *code != "no_route" && *code != "dns") {
      Task<std::optional<int64_t>> race = _raceFallbackPorts(target, raceTimeout);
      const std::optional<int64_t> port = co_await race;
      if (port) {
        co_return ProbeResult{target.cid, true, msSince(attemptStart), tries, std::nullopt, *port};
      }
      raced = true;
    }
    if (*code != "timeout") break;
  }
  co_return ProbeResult{target.cid, false, msSince(start), tries, code, 22};
}

Task<std::vector<ProbeResult>> SshBannerProbeRunner::probeAll(
    std::vector<ProbeTarget> targets, NopayProbeSpec spec,
    std::function<void(const ProbeResult&)> onResult) const {
  auto callback = std::make_shared<std::function<void(const ProbeResult&)>>(std::move(onResult));
  std::vector<Task<ProbeResult>> running;
  running.reserve(targets.size());
  for (auto& target : targets) running.push_back(bannerReported(probeOne(target, spec), callback));
  std::vector<ProbeResult> results;
  results.reserve(running.size());
  for (auto& probe : running) results.push_back(co_await probe);
  co_return results;
}

}  // namespace quelvo
