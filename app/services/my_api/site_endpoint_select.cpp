// Choosing the site base that works here: the restore of the last choice, the backend's own choice
// for the account, and probes of the site's web manifest in preference order.
#include <glib.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "localization/text_case.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/http/probe_options.h"
#include "services/my_api/my_api.h"
#include "services/my_api/site_endpoint_state.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

constexpr Logger kSiteEndpointSelectLog("SITE");
constexpr auto kSelectionReuse = std::chrono::seconds(120);
// Longer than kSelectionReuse, so bases can be probed again without asking the backend again:
// after an answer at 0 s, a selection at 300 s still reuses it, since 300 < 1800.
constexpr auto kServerChoiceReuse = std::chrono::seconds(1800);
constexpr auto kServerChoiceLimit = std::chrono::seconds(3);
constexpr auto kProbeLimit = std::chrono::seconds(5);
constexpr const char* kSelectedKey = "site_endpoint_selected";
constexpr const char* kServerChoiceKey = "site_endpoint_server_choice";

SiteEndpoint::State& siteEndpointSelectSelf() { return SiteEndpoint::_state(); }

// Compares the text exactly, so a base must have lost its trailing slashes beforehand. Saved
// values pass through here too, which drops a base that is no longer configured.
bool isCandidate(const std::optional<std::string>& base) {
  if (!base) return false;
  const auto list = SiteEndpoint::candidates();
  return std::find(list.begin(), list.end(), *base) != list.end();
}

// An empty time counts as expired, which is how resetting a time forces fresh work. The limit
// itself is outside: at exactly 120 s a selection is no longer reused.
bool within(const std::optional<MonoTime>& since, Duration limit) {
  return since && scheduler().now() - *since < limit;
}

// Runs detached, so a selection does not wait for the disk. Key and value are parameters of the
// lambda and not captures: parameters live in the coroutine frame, while captures would die with
// the temporary lambda at the first suspension.
void writePreference(std::string key, std::string value) {
  spawn(
      [](std::string k, std::string v) -> Task<void> {
        try {
          Prefs* prefs = co_await Prefs::instance();
          Task<bool> writing = prefs->setString(std::move(k), std::move(v));
          co_await writing;
        } catch (...) {
          rethrowIfCancelled();
          // A lost preference only costs a probe at the next start.
        }
      }(std::move(key), std::move(value)),
      "site endpoint preference");
}

bool isProductManifest(const std::string& text) {
  nlohmann::json manifest = parseJsonBounded(text);
  if (manifest.is_discarded() || !manifest.is_object()) return false;
  auto member = [&](const char* key) {
    const nlohmann::json* v = jsonMember(manifest, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
  };
  // Either member may carry the name, and the match is case-sensitive. The blank keeps a match
  // from forming across the end of one member and the start of the other.
  return (member("short_name") + " " + member("name")).find("Quelvo") != std::string::npos;
}

struct Origin {
  std::string scheme, host;
  int port = -1;
  bool operator==(const Origin&) const = default;
};

std::optional<Origin> originOf(const std::string& uri) {
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return std::nullopt;
  Origin o;
  const char* scheme = g_uri_get_scheme(parsed);
  // Scheme and host compare without regard to case, so both are lowered. The strings belong to the
  // parsed GUri and are copied before the unref below.
  o.scheme = lowerAscii(scheme ? scheme : "");
  const char* host = g_uri_get_host(parsed);
  o.host = lowerAscii(host ? host : "");
  o.port = g_uri_get_port(parsed);
  // Fills in the default port, so that an https address without a port equals the same one with
  // 443 written out. Other schemes without a port keep -1.
  if (o.port < 0) o.port = o.scheme == "https" ? 443 : o.scheme == "http" ? 80 : -1;
  g_uri_unref(parsed);
  return o;
}

std::optional<std::string> resolveAgainst(const std::string& base, const std::string& reference) {
  GError* error = nullptr;
  // A Location header may be relative, such as "/app/site.webmanifest", or already absolute; both
  // come out absolute. The returned string is owned here and freed after the copy.
  gchar* out = g_uri_resolve_relative(base.c_str(), reference.c_str(), G_URI_FLAGS_NONE, &error);
  if (out == nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::string result(out);
  g_free(out);
  return result;
}

// One manifest request; the client dies with the probe, so nothing of it stays open.
Task<std::optional<HttpResponse>> fetchManifest(std::shared_ptr<HttpClient> client,
                                                std::string url) {
  try {
    Task<HttpResponse> sending = client->get(url);
    Task<std::optional<HttpResponse>> bounded = withTimeout(sending, Duration(kProbeLimit));
    co_return co_await bounded;
  } catch (...) {
    rethrowIfCancelled();
  }
  co_return std::nullopt;
}

// Asks the backend for its choice and stores it if it is a candidate. A timeout or an exception
// leaves lastFetch alone, so the next selection asks again, while an answer naming no base or an
// unknown one still starts the reuse period and keeps the earlier choice.
Task<void> refreshServerChoice(int64_t generation) {
  SiteEndpoint::State& s = siteEndpointSelectSelf();
  if (!s.serverBaseSource || within(s.lastFetch, kServerChoiceReuse)) co_return;
  // Two levels: the outer one is empty when the time ran out, the inner one when the source
  // answered without a base.
  std::optional<std::optional<std::string>> answer;
  try {
    Task<std::optional<std::string>> fetching = s.serverBaseSource();
    Task<std::optional<std::optional<std::string>>> bounded =
        withTimeout(fetching, Duration(kServerChoiceLimit));
    answer = co_await bounded;
  } catch (...) {
    rethrowIfCancelled();
    co_return;
  }
  // The account may have changed during the wait; an answer for the old one must not be stored for
  // the new one.
  if (!answer || siteEndpointSelectSelf().generation != generation) co_return;
  siteEndpointSelectSelf().lastFetch = scheduler().now();
  if (!*answer) co_return;
  const std::string base = withoutTrailingSlashes(**answer);
  if (base.empty() || !isCandidate(base)) co_return;
  siteEndpointSelectSelf().serverChoice = base;
  writePreference(kServerChoiceKey, base);
}

// One selection from start to end. The generation is noted first and compared after every wait:
// once accountChanged() has raised it, this run writes nothing more and returns whatever base is
// current.
Task<std::string> runSelection(uint64_t id) {
  const int64_t generation = siteEndpointSelectSelf().generation;
  auto finish = [id] {
    // The id keeps an outdated run from clearing its successor: if run 1 is dropped by an account
    // change and run 2 takes the slot, run 1 finds inFlightId 2 and leaves it alone.
    if (siteEndpointSelectSelf().inFlight && siteEndpointSelectSelf().inFlightId == id)
      siteEndpointSelectSelf().inFlight.reset();
  };
  // The restore has to come first, since it writes current and serverChoice and would otherwise
  // overwrite fresher results with saved ones.
  Task<void> restoring = SiteEndpoint::restore();
  co_await restoring;
  if (siteEndpointSelectSelf().generation != generation) {
    finish();
    co_return siteEndpointSelectSelf().current;
  }
  Task<void> refreshing = refreshServerChoice(generation);
  co_await refreshing;
  if (siteEndpointSelectSelf().generation != generation) {
    finish();
    co_return siteEndpointSelectSelf().current;
  }
  const auto order = SiteEndpoint::_preferenceOrder();
  // With fewer than two candidates there is nothing to choose, so no probe is sent and the current
  // base stays.
  if (order.size() >= 2) {
    // Probes run one after another, and the first base that answers properly wins, so the order
    // decides between two working bases.
    for (const auto& base : order) {
      Task<bool> probing = siteEndpointSelectSelf().probe ? siteEndpointSelectSelf().probe(base)
                                                          : SiteEndpoint::_probe(base);
      const bool works = co_await probing;
      if (siteEndpointSelectSelf().generation != generation) {
        finish();
        co_return siteEndpointSelectSelf().current;
      }
      if (!works) continue;
      siteEndpointSelectSelf().current = base;
      writePreference(kSelectedKey, base);
      break;
    }
  }
  // Stamped even when every probe failed: the old base then stays in use and ready() does not
  // probe again until the reuse period is over.
  siteEndpointSelectSelf().lastSelection = scheduler().now();
  finish();
  co_return siteEndpointSelectSelf().current;
}

}  // namespace

// Not a coroutine itself: it hands out the one stored task, so all callers wait for the same run.
// When reading the preferences throws, the task still completes and the values not yet restored
// stay as they were.
Task<void> SiteEndpoint::restore() {
  if (siteEndpointSelectSelf().restoring) return *siteEndpointSelectSelf().restoring;
  Task<void> run = []() -> Task<void> {
    try {
      Prefs* prefs = co_await Prefs::instance();
      if (auto saved = prefs->getString(kSelectedKey); isCandidate(saved))
        siteEndpointSelectSelf().current = *saved;
      // A stored choice belongs to the account before the change, so a restore still running at
      // that moment must not bring it back.
      if (!siteEndpointSelectSelf().accountChanged) {
        if (auto choice = prefs->getString(kServerChoiceKey); isCandidate(choice))
          siteEndpointSelectSelf().serverChoice = *choice;
      }
    } catch (const std::exception& e) {
      kSiteEndpointSelectLog.debug("restore: {}", e.what());
    }
  }();
  siteEndpointSelectSelf().restoring = run;
  return run;
}

Task<std::string> SiteEndpoint::select() {
  SiteEndpoint::State& s = siteEndpointSelectSelf();
  if (s.inFlight) return *s.inFlight;
  // The id is set before the run starts, because the run may get as far as finish() before this
  // function sees its task.
  const uint64_t id = ++s.nextSelectionId;
  s.inFlightId = id;
  Task<std::string> run = runSelection(id);
  // A selection that finished at once is not in flight any more.
  if (!run.done()) s.inFlight = run;
  return run;
}

Task<std::string> SiteEndpoint::ready() {
  Task<void> restoring = restore();
  co_await restoring;
  if (within(siteEndpointSelectSelf().lastSelection, kSelectionReuse))
    co_return siteEndpointSelectSelf().current;
  Task<std::string> selecting = select();
  co_return co_await selecting;
}

// Raising the generation makes a running selection give up its result, and emptying inFlight lets
// the next select() start a new one instead of joining it. The current base is kept, so url() goes
// on working meanwhile.
void SiteEndpoint::accountChanged() {
  SiteEndpoint::State& s = siteEndpointSelectSelf();
  s.lastSelection.reset();
  s.lastFetch.reset();
  ++s.generation;
  s.inFlight.reset();
  s.accountChanged = true;
  s.serverChoice.reset();
}

// Leaves the generation and the server choice alone, so a selection already running still counts.
void SiteEndpoint::forgetChoiceTimes() {
  siteEndpointSelectSelf().lastSelection.reset();
  siteEndpointSelectSelf().lastFetch.reset();
}

std::string SiteEndpoint::url(const std::string& path) {
  return siteEndpointSelectSelf().current + path;
}

void SiteEndpoint::setServerBaseSource(ServerBaseSource source) {
  siteEndpointSelectSelf().serverBaseSource = std::move(source);
}

Task<bool> SiteEndpoint::_probe(std::string base) {
  auto client = std::make_shared<HttpClient>(probeOptions(kProbeLimit, ResponseType::Text));
  const std::string first = base + "/site.webmanifest";
  Task<std::optional<HttpResponse>> fetching = fetchManifest(client, first);
  std::optional<HttpResponse> reply = co_await fetching;
  if (!reply) co_return false;
  // The redirect is handled by hand to compare origins before the second request. That request is
  // not followed further: another 3xx fails the check for 200. As each request has its own limit,
  // a redirected probe can take twice kProbeLimit.
  if (reply->status >= 300 && reply->status <= 399) {
    const auto locations = reply->headers.values("location");
    if (locations.size() != 1 || locations[0].empty()) co_return false;
    const auto target = resolveAgainst(first, locations[0]);
    if (!target) co_return false;
    const auto to = originOf(*target), from = originOf(base);
    if (!to || !from || !(*to == *from)) co_return false;
    Task<std::optional<HttpResponse>> again = fetchManifest(client, *target);
    reply = co_await again;
    if (!reply) co_return false;
  }
  if (reply->status != 200) co_return false;
  co_return isProductManifest(reply->bodyText());
}

Task<std::optional<std::string>> MyAPI::fetchSiteBase() {
  // Token, revision and owner are noted before the request and compared after it, because the
  // answer holds for one account. A sign-out or switch during the wait turns the answer into
  // nothing.
  const std::optional<std::string> token = _accessToken();
  const int64_t revision = accountRevision().value();
  const std::string owner = _accessTokenOwner(token);
  try {
    Options options;
    if (token) options.headers.set("Authorization", "Bearer " + *token);
    Task<HttpResponse> sending = _client().get(currentBase() + "/site-base", options);
    const HttpResponse reply = co_await sending;
    if (_accessToken() != token || accountRevision().value() != revision ||
        _accessTokenOwner(_accessToken()) != owner) {
      co_return std::nullopt;
    }
    const nlohmann::json* data = jsonMember(reply.data(), "data");
    if (data == nullptr || !data->is_object()) co_return std::nullopt;
    const nlohmann::json* base = jsonMember(*data, "site_base_url");
    if (base == nullptr || base->is_null()) co_return std::nullopt;
    std::string text = jsonText(*base);
    if (text.empty()) co_return std::nullopt;
    co_return text;
  } catch (const std::exception& e) {
    kSiteEndpointSelectLog.debug("site-base: {}", e.what());
  } catch (...) {
    rethrowIfCancelled();
    kSiteEndpointSelectLog.debug("site-base: unknown error");
  }
  co_return std::nullopt;
}

}  // namespace quelvo
