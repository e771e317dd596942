// Home's and the fixer's "does traffic flow" probe with its raced connectivity fallback, and the
// bypass operations, which need a native engine this desktop does not have.
#include <memory>

#include "channels/channel_names.h"
#include "channels/method_channel.h"
#include "channels/plugin_registry.h"
#include "features/autofix/autofix_network.h"
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "services/connection_check/check_endpoints.h"
#include "services/my_api/api_endpoint.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/http/probe_options.h"

namespace quelvo {

namespace {

constexpr Logger kTrafficLog("autofix");
constexpr auto kTrafficCurrentBaseLimit = std::chrono::seconds(5);

// No answer within the limit counts as not reachable, and so does an error. Cancellation is
// rethrown first, since otherwise a cancelled probe would look like a dead connection.
Task<bool> trafficCurrentBase() {
  try {
    auto asking = withTimeout(ApiEndpoint::currentEndpointReachable(), kTrafficCurrentBaseLimit);
    const auto answer = co_await asking;
    co_return answer.value_or(false);
  } catch (...) {
    rethrowIfCancelled();
    co_return false;
  }
}

// One endpoint of the race: true only for an answer its test accepts.
Task<bool> fallbackAttempt(std::shared_ptr<HttpClient> client, AutofixFallbackEndpoint endpoint,
                           CancelToken cancel) {
  // The parameters are taken by value so that the coroutine frame owns them; references into the
  // caller's loop could dangle once this suspends.
  try {
    Options options;
    options.cancelToken = cancel;
    Task<HttpResponse> answer = client->get(endpoint.url, options);
    // The timeout can end the wait before the request itself ends. This handler picks up the late
    // result and drops its exception.
    answer.onDone([answer] {
      try {
        answer.get();
      } catch (...) {
      }
    });
    // Opening the request and receiving its head are each bounded by the client's 4 s.
    const auto response = co_await withTimeout(answer, 2 * kAutofixFallbackLimit);
    if (!response) co_return false;
    // An endpoint without a test counts as failed, and that check has to precede the call.
    co_return endpoint.accepts&& endpoint.accepts(response->status, response->bodyText());
  } catch (...) {
    rethrowIfCancelled();
    co_return false;
  }
}

}  // namespace

// The list may come out empty when allowedUrl turns down each address; the race then answers
// false. Order gives no priority, because the endpoints are started together.
std::vector<AutofixFallbackEndpoint> AutofixNetwork::_defaultFallbackEndpoints() {
  const CheckEndpoints& endpoints = CheckEndpoints::current();
  std::vector<AutofixFallbackEndpoint> out;
  // Both ends are included, so 200 and 204 pass while a 302, typical of a captive portal's
  // redirect to its login page, does not.
  const auto accept200To204 = [](int status, const std::string&) {
    return status >= 200 && status <= 204;
  };
  const auto accept200Only = [](int status, const std::string&) { return status == 200; };
  for (const auto& url : endpoints.generate204Urls) {
    if (!CheckEndpoints::allowedUrl(url)) continue;
    out.push_back({url, accept200To204});
  }
  if (CheckEndpoints::allowedUrl(endpoints.hotspotUrl))
    out.push_back({endpoints.hotspotUrl, accept200Only});
  return out;
}

// Starts the attempts together and answers with the first success, or with false after the last
// failure. With three endpoints, a failure followed by a success settles it as true while the
// third is still running.
Task<bool> AutofixNetwork::_raceConnectivityFallback(
    std::vector<AutofixFallbackEndpoint> endpoints) {
  // With no attempts, no handler would ever complete the result and the wait below would not end.
  if (endpoints.empty()) co_return false;
  const BaseOptions options = probeOptions(kAutofixFallbackLimit, ResponseType::Text);
  // A plain client: public probe hosts never see the backend's headers or tokens.
  auto client = std::make_shared<HttpClient>(options);
  CancelToken cancel;
  Completer<bool> settled;
  // Held on the heap and shared with the handlers, because slower attempts can finish after this
  // coroutine has returned.
  auto outstanding = std::make_shared<size_t>(endpoints.size());
  for (auto& endpoint : endpoints) {
    Task<bool> attempt = fallbackAttempt(client, std::move(endpoint), cancel);
    attempt.onDone([attempt, settled, outstanding] {
      bool ok = false;
      try {
        ok = attempt.get();
      } catch (...) {
      }
      // Counted down for failures as well as successes and before the test, so the last attempt
      // sees 0.
      --*outstanding;
      // A late success, or a last failure after a win, calls complete again; the race relies on
      // the first answer standing.
      if (ok) {
        settled.complete(true);
      } else if (*outstanding == 0) {
        settled.complete(false);
      }
    });
  }
  bool online = false;
  try {
    online = co_await settled.future();
  } catch (...) {
    rethrowIfCancelled();
  }
  // The answer is settled by now, so the remaining attempts are told to stop before their shared
  // transport is closed.
  cancel.cancel("connectivity race settled");
  client->transport()->close();
  co_return online;
}

Task<std::optional<std::string>> AutofixNetwork::raceApi() {
  try {
    auto racing = ApiEndpoint::reachableCandidate();
    co_return co_await racing;
  } catch (...) {
    rethrowIfCancelled();
    co_return std::nullopt;
  }
}

// Only the presence of a trace result matters here, not its content. A probe set without a trace
// function counts as no traffic.
Task<bool> AutofixNetwork::trace(ConnectionProbes probes) {
  try {
    if (!probes.trace) co_return false;
    auto tracing = probes.trace();
    const auto traced = co_await tracing;
    co_return traced.has_value();
  } catch (...) {
    rethrowIfCancelled();
    co_return false;
  }
}

// Goes from one check to the next only after a failure. Given probes, it asks the current API base
// and then their trace, and stops there. Without probes it races the API candidates, runs a live
// trace and tries the public endpoints last.
Task<bool> AutofixNetwork::trafficProbe(std::optional<ConnectionProbes> probes) {
  if (probes) {
    auto asking = trafficCurrentBase();
    if (co_await asking) co_return true;
    auto tracing = trace(*probes);
    co_return co_await tracing;
  }
  auto racing = raceApi();
  if ((co_await racing).has_value()) co_return true;
  // The live probes get a status function that answers connected at once, without asking for the
  // tunnel's real state.
  auto tracing = trace(ConnectionCheck::liveProbes(
      []() -> Task<TunnelStatus> { return readyTask(TunnelStatus::connected); }));
  if (co_await tracing) co_return true;
  auto fallback = _raceConnectivityFallback(_defaultFallbackEndpoints());
  co_return co_await fallback;
}

Task<std::optional<AutofixNetworkFacts>> AutofixBypass::probe(Duration) {
  kTrafficLog.debug("bypass: not available on this platform");
  return readyTask(std::optional<AutofixNetworkFacts>());
}

// Starts from the known API hosts and adds the hosts of at most the first two trace addresses. A
// host already listed is not repeated, and the order is kept.
std::vector<std::string> AutofixBypassProxy::allowedHosts() {
  std::vector<std::string> hosts = ApiEndpoint::allKnownHosts();
  const auto add = [&hosts](const std::string& host) {
    if (host.empty()) return;
    for (const auto& h : hosts)
      if (h == host) return;
    hosts.push_back(host);
  };
  const auto& traces = CheckEndpoints::current().traceUrls;
  for (size_t i = 0; i < traces.size() && i < 2; ++i) add(urlHost(traces[i]));
  return hosts;
}

// Gives the proxy's credentials and port as one string: user u, secret s and port 1080 yield
// "u:s@", the loopback address and ":1080". A missing registry, a timeout, an error or an
// incomplete reply gives nullopt, while cancellation is passed on.
Task<std::optional<std::string>> AutofixBypassProxy::start() {
  auto* registry = PluginRegistry::current();
  if (registry == nullptr) co_return std::nullopt;
  try {
    EncodableList hostList;
    for (const auto& host : allowedHosts()) hostList.emplace_back(host);
    EncodableMap arguments;
    arguments[EncodableValue(std::string("hosts"))] = EncodableValue(std::move(hostList));
    const MethodChannel channel(registry->messenger(), appChannel("kestrix"));
    auto call =
        withTimeout(channel.invoke("bypassProxyStart", EncodableValue(std::move(arguments))),
                    kAutofixProxyStartLimit);
    const auto result = co_await call;
    if (!result || !result->isSuccess()) co_return std::nullopt;
    const auto* map = result->value().getIf<EncodableMap>();
    if (map == nullptr) co_return std::nullopt;
    // Returns a pointer into the reply's own map, so it is valid only as long as result lives.
    const auto member = [map](const char* key) -> const EncodableValue* {
      const auto it = map->find(EncodableValue(std::string(key)));
      return it == map->end() ? nullptr : &it->second;
    };
    const EncodableValue* port = member("port");
    const EncodableValue* user = member("user");
    const EncodableValue* secret = member("secret");
    // The null checks come first, since the type checks after them dereference the same pointers.
    if (!port || !user || !secret || !port->asInt() || !user->asString() || !secret->asString()) {
      co_return std::nullopt;
    }
    // The address carries a secret: it goes to the caller only, never to a log.
    co_return *user->asString() + ":" + *secret->asString() +
        "@127.0.0.1:" + std::to_string(*port->asInt());
  } catch (...) {
    rethrowIfCancelled();
    kTrafficLog.warn("bypass proxy not started: {}", describeCurrentException().type);
    co_return std::nullopt;
  }
}

// Best effort: the reply is ignored and errors are dropped, so the caller cannot tell whether the
// proxy stopped.
Task<void> AutofixBypassProxy::stop() {
  auto* registry = PluginRegistry::current();
  if (registry == nullptr) co_return;
  try {
    const MethodChannel channel(registry->messenger(), appChannel("kestrix"));
    auto call = withTimeout(channel.invoke("bypassProxyStop"), kAutofixProxyStopLimit);
    (void)co_await call;
  } catch (...) {
    rethrowIfCancelled();
  }
}

}  // namespace quelvo
