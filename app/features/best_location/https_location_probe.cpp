/*
 * Runs a latency measurement as a chain of coroutines: the address is parsed, one untimed round
 * opens the way, and the sample rounds follow one after another. A round tries the shared client
 * first and then a client kept per host and port that connects by IPv4. The coroutines hold the
 * shared Core and not the probe, so a measurement may still be unwinding after the probe is
 * destroyed. Closing sets a flag that is checked between requests and cancels the token that
 * requests in flight are linked to.
 */
#include "features/best_location/https_location_probe.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <map>
#include <vector>

#include "features/best_location/ipv4_only_address.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/http/http_session_factory.h"
#include "services/my_api/http/probe_options.h"
#include "services/my_api/http/soup_transport.h"

namespace quelvo {

namespace {

constexpr Logger kHttpsLocationProbeLog("HttpsLocationProbe");

struct Target {
  std::string url;
  std::string host;
  uint16_t port = 443;
};

std::optional<Target> parseTarget(const std::string& text) {
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  std::optional<Target> out;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  if (scheme && g_ascii_strcasecmp(scheme, "https") == 0 && host && *host) {
    const int port = g_uri_get_port(uri);
    out = Target{text, host, static_cast<uint16_t>(port > 0 ? port : 443)};
  }
  g_uri_unref(uri);
  return out;
}

// Takes over the caller's session reference: it is dropped here once the transport is built, so
// the caller must not release it again. The primary client passes null and leaves nothing to
// release.
std::shared_ptr<HttpClient> newClient(std::chrono::milliseconds timeout, SoupSession* session) {
  BaseOptions base = probeOptions(timeout, ResponseType::Stream);
  base.followRedirects = true;
  auto transport = std::make_shared<SoupTransport>(session);
  if (session) g_object_unref(session);
  return std::make_shared<HttpClient>(std::move(base), std::move(transport));
}

// Reads and drops the whole body; false when it broke off.
Task<bool> drain(std::shared_ptr<BodyStream> stream) {
  try {
    while (co_await stream->read()) {
    }
  } catch (const std::exception& e) {
    kHttpsLocationProbeLog.debug("body not read: {}", e.what());
    co_return false;
  }
  co_return true;
}

}  // namespace

struct HttpsLocationProbe::Core {
  int samples = kProbeDefaultSamples;
  std::chrono::milliseconds timeout = kProbeDefaultTimeout;
  std::shared_ptr<HttpClient> client;
  std::map<std::string, std::shared_ptr<HttpClient>> ipv4Clients;  // by host and port
  // Attempts link their own token to this one, so a single cancel reaches the requests in flight.
  CancelToken closing;
  bool closed = false;

  // Builds the client on the first fallback for a host and port and reuses it afterwards. The
  // session is tied to one remote address, which is why the key holds both parts, as in
  // "host:443".
  std::shared_ptr<HttpClient> ipv4Client(const Target& target) {
    const std::string key = target.host + ":" + std::to_string(target.port);
    auto& slot = ipv4Clients[key];
    if (!slot) {
      GSocketConnectable* remote = newIpv4OnlyAddress(target.host, target.port);
      slot = newClient(timeout, HttpSessionFactory::create(remote));
      g_object_unref(remote);
    }
    return slot;
  }
};

namespace {

using HttpsLocationProbeCorePtr = std::shared_ptr<HttpsLocationProbe::Core>;

// Times one request from before it is sent until its body has been read to the end. An exception
// or a body that broke off gives nothing.
Task<std::optional<ProbeDuration>> attempt(HttpsLocationProbeCorePtr core,
                                           std::shared_ptr<HttpClient> client, std::string url) {
  if (core->closed) co_return std::nullopt;
  const MonoTime started = scheduler().now();
  CancelToken token;
  // A token per request lets a stalled body be cancelled without touching other requests. The
  // listener is removed below, or the closing token would gather one for every request made.
  const size_t link = core->closing.onCancel([token] { token.cancel("probe closed"); });
  std::optional<ProbeDuration> result;
  try {
    Options options;
    options.headers.set("cache-control", "no-store");
    options.cancelToken = token;
    auto request = client->get(url, options);
    HttpResponse response = co_await request;
    bool complete = true;
    if (response.stream) {
      auto reading = drain(response.stream);
      // Reading the body has a time limit of its own, started once the response is there. Running
      // out of time gives an empty value and a broken stream gives false; both count as
      // incomplete.
      auto limited = withTimeout(std::move(reading), core->timeout);
      auto drained = co_await limited;
      complete = drained.value_or(false);
      if (!complete) {
        token.cancel("body not read");
        response.stream->close();
      }
    }
    if (complete) result = std::chrono::duration_cast<ProbeDuration>(scheduler().now() - started);
  } catch (const std::exception& e) {
    kHttpsLocationProbeLog.debug("no answer from {}: {}", url, e.what());
  }
  core->closing.removeListener(link);
  co_return result;
}

// The duration returned is that of the attempt that succeeded; time lost on a failed primary
// attempt is not added.
Task<std::optional<ProbeDuration>> once(HttpsLocationProbeCorePtr core, Target target) {
  auto primary = attempt(core, core->client, target.url);
  if (auto d = co_await primary) co_return d;
  if (core->closed) co_return std::nullopt;
  auto fallback = attempt(core, core->ipv4Client(target), target.url);
  co_return co_await fallback;
}

Task<std::optional<ProbeDuration>> runMeasure(HttpsLocationProbeCorePtr core, Target target) {
  auto warmUp = once(core, target);
  if (!co_await warmUp) co_return std::nullopt;
  std::vector<ProbeDuration> kept;
  // A failed sample is left out and not repeated, so the median may rest on fewer values than
  // requested.
  for (int i = 0; i < core->samples && !core->closed; ++i) {
    auto sample = once(core, target);
    if (auto d = co_await sample) kept.push_back(*d);
  }
  if (kept.empty() || core->closed) co_return std::nullopt;
  std::sort(kept.begin(), kept.end());
  // Takes the upper middle value: 40, 55, 90 gives index 1, so 55, and when only 40 and 70 remain
  // it is 70.
  co_return kept[kept.size() / 2];
}

}  // namespace

HttpsLocationProbe::HttpsLocationProbe(HttpsLocationProbeOptions options)
    : core_(std::make_shared<Core>()) {
  core_->samples = options.samples;
  core_->timeout = options.timeout;
  core_->client = newClient(options.timeout, nullptr);
}

HttpsLocationProbe::~HttpsLocationProbe() { close(); }

int HttpsLocationProbe::samples() const { return core_->samples; }
std::chrono::milliseconds HttpsLocationProbe::timeout() const { return core_->timeout; }

std::optional<std::string> HttpsLocationProbe::targetFor(const VpnPackage& package) {
  if (!package.probeUrl || package.probeUrl->empty()) return std::nullopt;
  if (!parseTarget(*package.probeUrl)) return std::nullopt;
  return package.probeUrl;
}

// Not a coroutine itself: the package is read before the task is returned, so the caller's
// reference need not outlive this call.
Task<std::optional<ProbeDuration>> HttpsLocationProbe::measure(const VpnPackage& package) {
  if (core_->closed || !package.probeUrl) return readyTask(std::optional<ProbeDuration>());
  auto target = parseTarget(*package.probeUrl);
  if (!target) return readyTask(std::optional<ProbeDuration>());
  return runMeasure(core_, std::move(*target));
}

void HttpsLocationProbe::close() {
  if (core_->closed) return;
  // The flag comes before the cancel, so an attempt that ends because of it finds the probe
  // closed, and neither a fallback nor another sample is started.
  core_->closed = true;
  core_->closing.cancel("probe closed");
  if (core_->client) core_->client->transport()->close();
  for (auto& [key, client] : core_->ipv4Clients) client->transport()->close();
}

}  // namespace quelvo
