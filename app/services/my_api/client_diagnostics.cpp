// The context every event carries, the text and endpoint shapes, life cycle, and the hooks.
#include "services/my_api/client_diagnostics.h"

#include <glib.h>

#include <algorithm>

#include "foundation/json_util.h"
#include "foundation/regex.h"
#include "foundation/scrub.h"
#include "foundation/uuid.h"
#include "services/my_api/app_error_metadata.h"
#include "services/my_api/client_diagnostics_state.h"
#include "services/my_api/my_api.h"
#include "services/my_api/text_limits.h"
#include "services/telemetry/telemetry_switches.h"
#include "widgets/lifecycle.h"

namespace quelvo {

using namespace diagnostics_detail;

namespace {

// Markers bound to the running task rather than globals, so concurrent work does not see each
// other's. Outside a scope they are empty, which reads as foreground work and no attempt.
const TaskLocal<bool> kBackgroundWork;
const TaskLocal<std::string> kAttempt;

const Regex& urlPattern() {
  static const Regex r = *Regex::compile(R"(https?://[^\s<>]+)");
  return r;
}

const Regex& ipv4Pattern() {
  static const Regex r = *Regex::compile(R"(\b\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}\b)");
  return r;
}

// Path segments that may appear in telemetry as they are. They are compared whole and
// case-sensitively, and a word not listed shows up as ":param"; add only fixed route names, never
// something that can identify a user.
constexpr std::string_view kKnownWords[] = {
    "api",           "account",  "auth",          "login",     "register", "logout",
    "refresh",       "token",    "apple",         "google",    "oauth",    "orders",
    "create",        "events",   "subscriptions", "recurring", "trial",    "cancel",
    "resume",        "services", "active",        "suspended", "history",  "payments",
    "verify",        "sessions", "devices",       "invoices",  "pricing",  "packages",
    "locations",     "catalog",  "vpn",           "config",    "configs",  "settings",
    "notifications", "push",     "announcements", "support",   "tickets",  "oskel",
    "assistant",     "autofix",  "split",         "intent",    "rules",    "protocols",
    "ports",         "referral", "bonus",         "slots",     "renew",    "restart",
    "reinstall",     "share",    "invite",        "accept",    "decline",  "password",
    "reset",         "forgot",   "email",         "confirm",   "link",     "speed-check",
    "lease",         "start",    "finish",        "feedback",  "checkout", "measurement-requests"};

}  // namespace

namespace diagnostics_detail {

void SeenTimes::note(WallTime now) {
  if (!first) first = now;
  last = now;
}

// Without a noted first time, both properties show `last`.
void SeenTimes::addTo(Json& props) const {
  props["first_seen_at"] = isoUtc(first.value_or(last));
  props["last_seen_at"] = isoUtc(last);
}

// The one state behind all diagnostics functions, built on first use.
State& st() {
  static State s;
  return s;
}

// Milliseconds since the first call, which sets the zero point: a call 2.5 seconds after it gives
// 2500. Values are comparable only until the state is reset.
int64_t clockMs() {
  auto& s = st();
  if (!s.clockStart) s.clockStart = scheduler().now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - *s.clockStart)
      .count();
}

// Counts in a list so that keys keep the order of their first appearance: "a", "b", "a" gives a=2,
// b=1.
void bump(std::vector<std::pair<std::string, int64_t>>& counts, const std::string& key) {
  for (auto& [k, n] : counts) {
    if (k == key) {
      ++n;
      return;
    }
  }
  counts.emplace_back(key, 1);
}

// The path without query or fragment, percent escapes kept. GLib parses absolute URLs only, so a
// relative one such as "/services/7?full=1" takes the manual way below and gives "/services/7".
std::string urlPath(std::string_view url) {
  GUri* uri = g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri) {
    // Copied before the unref, because the path belongs to the GUri.
    std::string path = g_uri_get_path(uri);
    g_uri_unref(uri);
    return path;
  }
  std::string s(url);
  // The query is cut before the scheme is looked for, since a "://" inside a query value would
  // otherwise be taken for the URL's own.
  if (auto q = s.find_first_of("?#"); q != std::string::npos) s.resize(q);
  if (auto scheme = s.find("://"); scheme != std::string::npos) {
    auto slash = s.find('/', scheme + 3);
    s = slash == std::string::npos ? std::string("/") : s.substr(slash);
  }
  return s;
}

void ensureLifecycle() {
  if (!st().lifecycle) st().lifecycle = Lifecycle{};
}

// Merges in rising precedence: context, correlation, the event's properties, then those of the
// finished span. A "screen" in `props` therefore replaces the one from the context.
void recordWith(const std::string& name, const Json& props, const DiagnosticRecorder& recorder,
                const std::optional<Json>& finished) {
  Json merged = ClientDiagnostics::context();
  const auto& obs = ClientDiagnostics::observers();
  if (obs.correlation) {
    const Json correlated = obs.correlation(name);
    if (correlated.is_object()) {
      for (auto it = correlated.begin(); it != correlated.end(); ++it) {
        merged[it.key()] = it.value();
      }
    }
  }
  for (auto it = props.begin(); it != props.end(); ++it) merged[it.key()] = it.value();
  if (finished) {
    for (auto it = finished->begin(); it != finished->end(); ++it) merged[it.key()] = it.value();
  }
  if (name == "app_error") {
    // The checkout bridge sees the code and origin the queue will store.
    const nlohmann::json normalised = AppErrorMetadata::forEvent(name, nlohmann::json(merged));
    merged["code"] = normalised["code"];
    merged["where"] = normalised["where"];
  }
  if (obs.observeEvent) obs.observeEvent(name, merged);
  if (!TelemetrySwitches::diagnostics.on()) return;
  if (recorder) {
    recorder(name, merged);
  } else {
    // Started without waiting for it, so recording does not hold up the caller.
    spawn(TrialOfferAnalytics::recordAnywhere(name, merged), "diagnostics record");
  }
}

}  // namespace diagnostics_detail

void ClientDiagnostics::install() {
  auto& h = MyAPI::hooks().diagnostics;
  h.currentAttemptId = [] { return attemptId(); };
  h.requestStarted = [](const RequestPtr& r) { requestStarted(r); };
  h.requestFinished = [](const RequestPtr& r, const HttpResponse* response,
                         const HttpClientError* error) { requestFinished(r, response, error); };
  h.deferAuthRetry = [](const RequestPtr& r) { deferAuthRetry(r); };
  h.attemptFailed = [](const RequestPtr& r, const HttpClientError& e, const std::string& origin) {
    attemptFailed(r, e, origin);
  };
  h.networkFailureReported = [](const FailureCause& c) { return networkFailureReported(c); };
  h.recordAppError = [](const nlohmann::json& props, const FailureCause& c) {
    recordAppError(props, c);
  };
  h.safeText = [](std::string_view t, size_t max) { return text(t, max); };
}

namespace {
// Made after the life-cycle notifier, so it ends before it at exit.
Subscription& lifecycleWatch() {
  appLifecycle();
  static Subscription watch;
  return watch;
}
}  // namespace

void ClientDiagnostics::resetForTest() {
  // The subscription is dropped before the state is replaced, so this listener no longer feeds the
  // fresh tracker.
  lifecycleWatch() = Subscription();
  diagnostics_detail::State& s = st();
  // Installed observers go with the old state and have to be set again.
  s = diagnostics_detail::State();
}

DiagnosticsObservers& ClientDiagnostics::observers() { return st().observers; }

const std::string& ClientDiagnostics::sessionId() { return st().sessionId; }

ClientDiagnostics::Props ClientDiagnostics::context() {
  Json c;
  c["session_id"] = st().sessionId;
  if (st().screen) c["screen"] = text(*st().screen, 120);
  if (auto a = attemptId()) c["attempt_id"] = *a;
  return c;
}

// The order matters: URLs go first, so a numeric host disappears with its URL, and the cut comes
// last, since shortening earlier could leave half an address that the pattern no longer
// recognises.
std::string ClientDiagnostics::text(std::string_view value, size_t limit) {
  std::string out = scrubText(value);
  out = urlPattern().replace(out, "<url>");
  out = ipv4Pattern().replace(out, "<ip>");
  return cutToChars(out, limit);
}

// Empty segments are skipped, so doubled and trailing slashes vanish. "/services/42/change-ip"
// becomes "/services/:param/:param", as "change-ip" is not a known word; an empty path gives "/".
std::string ClientDiagnostics::endpoint(std::string_view uri) {
  const std::string path = urlPath(uri);
  std::string out;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    const std::string_view segment = std::string_view(path).substr(at, slash - at);
    if (!segment.empty()) {
      const bool known = std::find(std::begin(kKnownWords), std::end(kKnownWords), segment) !=
                         std::end(kKnownWords);
      out += "/";
      out += known ? std::string(segment) : std::string(":param");
    }
    at = slash + 1;
  }
  return out.empty() ? "/" : out;
}

std::optional<std::string> ClientDiagnostics::attemptId() { return kAttempt.get(); }

bool ClientDiagnostics::inBackgroundWork() { return kBackgroundWork.get().value_or(false); }

ContextScope ClientDiagnostics::backgroundScope() { return kBackgroundWork.bind(true); }

ContextScope ClientDiagnostics::attemptScope(std::string id) {
  return kAttempt.bind(std::move(id));
}

// With a span, its recorder is used and its finished properties override `props`. Without a
// request or a span both are empty and the general recorder takes the event.
void ClientDiagnostics::record(const std::string& name, Props props, const RequestPtr& request) {
  SpanPtr span = request ? spanOf(*request) : nullptr;
  recordWith(name, props, span ? span->recorder : DiagnosticRecorder{},
             span ? span->finished : std::nullopt);
}

void ClientDiagnostics::installLifecycleTracking(std::optional<std::string> initialState) {
  // An existing tracker is kept with its counts, so a second call adds no second listener.
  if (st().lifecycle) return;
  if (!initialState) initialState = lifecycleName(appLifecycle().state());
  st().lifecycle = Lifecycle{std::move(initialState), 0, 0};
  lifecycleWatch() = appLifecycle().addListener(
      [](LifecycleState state) { lifecycleChanged(lifecycleName(state)); });
}

void ClientDiagnostics::lifecycleChanged(const std::string& state) {
  ensureLifecycle();
  auto& lc = *st().lifecycle;
  lc.state = state;
  // "hidden" and "paused" each count as a pause and each trigger a hand-over, so a passage through
  // both adds two. "inactive" only updates the state.
  const bool off = state == "hidden" || state == "paused";
  if (off) ++lc.pauses;
  if (state == "detached") ++lc.detaches;
  if (off || state == "detached") _leavingScreen();
}

// Returns a copy, so a caller can keep it and later compare the counts with a newer one.
DiagnosticsLifecycle ClientDiagnostics::lifecycle() {
  ensureLifecycle();
  return *st().lifecycle;
}

}  // namespace quelvo
