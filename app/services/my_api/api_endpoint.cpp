#include "services/my_api/api_endpoint.h"

#include <gio/gio.h>

#include <algorithm>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "foundation/log.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/mirror_pins.h"
#include "services/my_api/my_api.h"
#include "services/my_api/reconnect_hold_transport.h"
#include "services/prefs/prefs.h"

namespace quelvo {

namespace {

constexpr Logger kLog("ApiEndpoint");

struct ParsedUrl {
  std::string scheme;
  std::string userinfo;
  std::string host;
  int port = -1;  // the scheme's default when absent
  std::string path;
  std::string query;
  std::string fragment;
  bool hasQuery = false;
  bool hasFragment = false;
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

int defaultPort(const std::string& scheme) {
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return -1;
}

std::optional<ParsedUrl> parseUrl(const std::string& url) {
  GUri* u = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!u) return std::nullopt;
  ParsedUrl p;
  auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
  p.scheme = lower(text(g_uri_get_scheme(u)));
  p.userinfo = text(g_uri_get_userinfo(u));
  p.host = lower(text(g_uri_get_host(u)));
  p.port = g_uri_get_port(u);
  if (p.port < 0) p.port = defaultPort(p.scheme);
  p.path = text(g_uri_get_path(u));
  p.hasQuery = g_uri_get_query(u) != nullptr;
  p.query = text(g_uri_get_query(u));
  p.hasFragment = g_uri_get_fragment(u) != nullptr;
  p.fragment = text(g_uri_get_fragment(u));
  g_uri_unref(u);
  return p;
}

std::string hostOf(const std::string& base) {
  auto p = parseUrl(base);
  return p ? p->host : std::string();
}

// Insertion-ordered, without repeats, without empty values.
void addUnique(std::vector<std::string>& list, const std::string& value) {
  if (value.empty()) return;
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::vector<std::string> withoutAny(const std::vector<std::string>& list,
                                    const std::vector<std::string>& excluded) {
  std::vector<std::string> out;
  for (const auto& v : list) {
    if (!contains(excluded, v)) out.push_back(v);
  }
  return out;
}

void addDoors(std::vector<std::string>& list, const ApiEndpoint::DoorProvider& provider) {
  if (!provider) return;
  try {
    if (auto doors = provider()) {
      for (const auto& d : *doors) addUnique(list, d);
    }
  } catch (const std::exception& e) {
    kLog.debug("door bases unavailable: {}", e.what());
  }
}

}  // namespace

struct ApiEndpoint::State {
  std::string current = withoutTrailingSlashes(EndpointConfig::current().api.primary);
  int64_t generation = 0;
  std::map<std::string, MonoTime> failedUntil;
  std::map<std::string, Task<std::optional<std::string>>> switching;
  std::map<std::string, Task<bool>> selectionProbes;
  std::optional<Task<void>> restoring;
  std::optional<Task<std::string>> selecting;
  std::optional<Task<void>> persisting;
  bool selected = false;
  std::optional<std::string> restoredBase;
  Probe probe;
  DoorProvider regularDoors;
  DoorProvider allDoors;
  DoorProvider fallbackDoors;

  bool allowed(const std::string& base) const {
    auto it = failedUntil.find(base);
    return it == failedUntil.end() || it->second <= scheduler().now();
  }
};

namespace {

using State = ApiEndpoint::State;
using StatePtr = std::shared_ptr<State>;

StatePtr& current() {
  static StatePtr state;
  if (!state) state = std::make_shared<State>();
  return state;
}

std::function<bool(size_t)> allowedIn(StatePtr s, std::vector<std::string> bases) {
  return [s = std::move(s), bases = std::move(bases)](size_t i) {
    return i < bases.size() && s->allowed(bases[i]);
  };
}

// ---- the priority race ----

struct PriorityRace {
  Completer<std::optional<size_t>> done;
  std::vector<std::optional<bool>> answers;
  size_t running = 0;
  bool windowOver = false;
  bool ended = false;
  TimerHandle window;
  std::function<bool(size_t)> allowed;

  void finish(std::optional<size_t> winner) {
    if (ended) return;
    ended = true;
    window.cancel();
    done.complete(winner);
  }

  void evaluate(const std::shared_ptr<PriorityRace>& self) {
    if (ended) return;
    if (!windowOver) {
      for (size_t i = 0; i < answers.size(); ++i) {
        if (!allowed(i) || answers[i] == false) continue;
        if (answers[i] == true) return finish(i);
        if (!window.active()) {
          std::weak_ptr<PriorityRace> weak = self;
          window = scheduler().after(ApiEndpoint::primaryPreferenceWindow, [weak] {
            auto race = weak.lock();
            if (!race) return;
            race->windowOver = true;
            race->window = {};
            race->evaluate(race);
          });
        }
        return;
      }
      return finish(std::nullopt);
    }
    bool waiting = false;
    for (size_t i = 0; i < answers.size(); ++i) {
      if (!allowed(i)) continue;
      if (answers[i] == true) return finish(i);
      if (!answers[i]) waiting = true;
    }
    if (waiting && running > 0) return;
    finish(std::nullopt);
  }
};

bool answerOf(const Task<bool>& probe) {
  try {
    return probe.get();
  } catch (...) {
    return false;
  }
}

// ---- probes ----

Task<bool> healthProbe(std::string base) {
  BaseOptions options;
  options.connectTimeout = kApiProbeLimit;
  options.sendTimeout = kApiProbeLimit;
  options.receiveTimeout = kApiProbeLimit;
  options.responseType = ResponseType::Json;
  options.followRedirects = false;
  options.validateStatus = acceptEveryStatus;
  auto client = std::make_shared<HttpClient>(options);
  ApiEndpoint::configureMirrorHttpClient(*client);
  CancelToken cancel;
  Options request;
  request.cancelToken = cancel;
  Task<HttpResponse> answer = client->get(base + "/health", request);
  // The client outlives its request, and a failure after the limit is nobody's to report.
  answer.onDone([client, answer] {
    try {
      answer.get();
    } catch (...) {
    }
  });
  bool healthy = false;
  try {
    const auto response = co_await withTimeout(answer, kApiProbeLimit);
    if (response && response->status == 200 && response->json && response->json->is_object()) {
      const auto status = response->json->find("status");
      healthy = status != response->json->end() && *status == "success";
    }
  } catch (...) {
    healthy = false;
  }
  cancel.cancel("probe closed");
  client->transport()->close();
  co_return healthy;
}

Task<bool> probeOn(const StatePtr& s, const std::string& base) {
  if (s->probe) {
    try {
      return s->probe(base);
    } catch (...) {
      return readyTask(false);
    }
  }
  return healthProbe(base);
}

Task<bool> selectionProbeOn(const StatePtr& s, const std::string& base) {
  auto it = s->selectionProbes.find(base);
  if (it != s->selectionProbes.end()) return it->second;
  Task<bool> probe = probeOn(s, base);
  s->selectionProbes.emplace(base, probe);
  return probe;
}

std::vector<Task<bool>> freshProbes(const StatePtr& s, const std::vector<std::string>& bases) {
  std::vector<Task<bool>> probes;
  for (const auto& b : bases) probes.push_back(probeOn(s, b));
  return probes;
}

// ---- the saved base ----

Task<void> writeSaved(StatePtr s, std::string base, ApiEndpoint::IsCurrent isCurrent,
                      int64_t generation) {
  const auto mayPersist = [&] {
    return !isCurrent || (isCurrent() && s->generation == generation);
  };
  try {
    if (!mayPersist()) co_return;
    Prefs* prefs = co_await Prefs::instance();
    if (!prefs || !mayPersist()) co_return;
    co_await prefs->setString(kApiEndpointPreference, isCurrent ? base : s->current);
  } catch (const std::exception& e) {
    kLog.debug("saving the API base failed: {}", e.what());
  }
}

Task<void> writeAfter(Task<void> previous, StatePtr s, std::string base,
                      ApiEndpoint::IsCurrent isCurrent, int64_t generation) {
  try {
    co_await previous;
  } catch (...) {
  }
  co_await writeSaved(std::move(s), std::move(base), std::move(isCurrent), generation);
}

Task<void> adoptOn(StatePtr s, std::string base, ApiEndpoint::IsCurrent isCurrent) {
  if (isCurrent && !isCurrent()) co_return;
  if (s->current != base) kLog.debug("API base now {}", base);
  s->current = base;
  const int64_t generation = ++s->generation;
  Task<void> queued = s->persisting ? writeAfter(*s->persisting, s, base, isCurrent, generation)
                                    : writeSaved(s, base, isCurrent, generation);
  s->persisting = queued;
  queued.onDone([s, state = queued.state()] {
    if (s->persisting && s->persisting->state() == state) s->persisting.reset();
  });
  co_await queued;
}

std::optional<std::string> savedKnownBase(Prefs& prefs) {
  auto saved = prefs.getString(kApiEndpointPreference);
  if (saved && contains(ApiEndpoint::_allKnownBases(), *saved)) return saved;
  return std::nullopt;
}

Task<void> restoreOn(StatePtr s) {
  const int64_t generation = s->generation;
  try {
    Prefs* prefs = co_await Prefs::instance();
    if (!prefs) co_return;
    auto saved = savedKnownBase(*prefs);
    if (s->generation == generation && saved) {
      s->current = *saved;
      s->restoredBase = *saved;
    }
  } catch (const std::exception& e) {
    kLog.debug("restoring the API base failed: {}", e.what());
  }
}

Task<void> restoreOnce(const StatePtr& s) {
  if (!s->restoring) s->restoring = restoreOn(s);
  return *s->restoring;
}

// ---- selections ----

Task<std::string> selectUnowned(StatePtr s) {
  co_await restoreOnce(s);
  const int64_t generation = s->generation;
  const auto candidates = ApiEndpoint::candidates();
  if (candidates.size() < 2) co_return s->current;
  std::vector<Task<bool>> probes;
  for (const auto& c : candidates) probes.push_back(selectionProbeOn(s, c));
  auto winner = co_await ApiEndpoint::_firstAnsweredInPriority(probes, allowedIn(s, candidates));
  if (s->generation != generation) co_return s->current;
  if (winner) {
    auto adopt = adoptOn(s, candidates[*winner], {});
    co_await adopt;
    co_return s->current;
  }
  const auto doors = withoutAny(ApiEndpoint::_emergencyDoors(), candidates);
  if (!doors.empty()) {
    auto door = co_await ApiEndpoint::_firstAnsweredInPriority(freshProbes(s, doors),
                                                              allowedIn(s, doors));
    if (s->generation == generation && door) {
      auto adopt = adoptOn(s, doors[*door], {});
      co_await adopt;
    }
  }
  co_return s->current;
}

Task<std::string> selectOwned(StatePtr s, ApiEndpoint::IsCurrent isCurrent) {
  if (!isCurrent()) co_return s->current;
  const int64_t generation = s->generation;
  const auto stillOwned = [&] { return isCurrent() && s->generation == generation; };
  Prefs* prefs = nullptr;
  try {
    prefs = co_await Prefs::instance();
  } catch (...) {
    prefs = nullptr;
  }
  if (!stillOwned()) co_return s->current;
  if (prefs) {
    if (auto saved = savedKnownBase(*prefs)) s->current = *saved;
  }
  if (!stillOwned()) co_return s->current;
  const auto candidates = ApiEndpoint::candidates();
  if (candidates.size() >= 2) {
    auto winner = co_await ApiEndpoint::_firstAnsweredInPriority(freshProbes(s, candidates),
                                                                allowedIn(s, candidates));
    if (!stillOwned()) co_return s->current;
    if (winner) {
      co_await adoptOn(s, candidates[*winner], isCurrent);
    } else {
      const auto doors = withoutAny(ApiEndpoint::_emergencyDoors(), candidates);
      if (!doors.empty()) {
        auto door = co_await ApiEndpoint::_firstAnsweredInPriority(freshProbes(s, doors),
                                                                  allowedIn(s, doors));
        if (!stillOwned()) co_return s->current;
        if (door) co_await adoptOn(s, doors[*door], isCurrent);
      }
    }
  }
  if (isCurrent()) s->selected = true;
  co_return s->current;
}

Task<std::string> selectOn(const StatePtr& s) {
  if (s->selecting) return *s->selecting;
  Task<std::string> selection = selectUnowned(s);
  s->selecting = selection;
  selection.onDone([s, state = selection.state()] {
    s->selected = true;
    if (s->selecting && s->selecting->state() == state) {
      s->selecting.reset();
      s->selectionProbes.clear();
    }
  });
  return selection;
}

Task<std::string> readyOn(StatePtr s) {
  if (s->selected) co_return s->current;
  co_await restoreOnce(s);
  if (s->selected) co_return s->current;
  Task<std::string> selection = selectOn(s);
  const auto restored = s->restoredBase;
  if (!restored || *restored != s->current || ApiEndpoint::candidates().size() < 2) {
    co_return co_await selection;
  }
  // A healthy restored base answers before the whole race ends.
  Completer<std::string> first;
  selection.onDone([first, selection] {
    try {
      first.complete(selection.get());
    } catch (...) {
      first.completeError(std::current_exception());
    }
  });
  Task<bool> probe = selectionProbeOn(s, *restored);
  probe.onDone([first, probe, s, base = *restored] {
    if (answerOf(probe) && s->current == base && !first.isCompleted()) {
      s->selected = true;
      first.complete(base);
    }
  });
  co_return co_await first.future();
}

// ---- fail-over ----

Task<std::optional<std::string>> switchOn(StatePtr s, std::string failed) {
  if (!contains(ApiEndpoint::_allKnownBases(), failed)) co_return std::nullopt;
  s->failedUntil[failed] = scheduler().now() + kApiFailedMark;
  ++s->generation;
  kLog.debug("API base {} marked failed for {} s", failed, kApiFailedMark.count());
  if (s->current != failed) co_return s->current;
  const int64_t generation = s->generation;
  const auto outcome = [&]() -> std::optional<std::string> {
    if (s->current == failed) return std::nullopt;
    return s->current;
  };
  const auto others = withoutAny(ApiEndpoint::candidates(), {failed});
  std::vector<Task<bool>> probes;
  for (const auto& b : others) probes.push_back(s->allowed(b) ? probeOn(s, b) : readyTask(false));
  auto winner = co_await ApiEndpoint::_firstAnsweredInPriority(probes, allowedIn(s, others));
  if (s->generation != generation) co_return outcome();
  if (winner) {
    auto adopt = adoptOn(s, others[*winner], {});
    co_await adopt;
    co_return others[*winner];
  }
  auto excluded = others;
  excluded.push_back(failed);
  const auto doors = withoutAny(ApiEndpoint::_emergencyDoors(), excluded);
  if (!doors.empty()) {
    auto door = co_await ApiEndpoint::_firstAnsweredInPriority(freshProbes(s, doors),
                                                              allowedIn(s, doors));
    if (s->generation != generation) co_return outcome();
    if (door) {
      auto adopt = adoptOn(s, doors[*door], {});
      co_await adopt;
      co_return doors[*door];
    }
  }
  co_return outcome();
}

// ---- reachability ----

Task<std::optional<std::string>> firstHealthyHost(StatePtr s, std::vector<std::string> bases) {
  if (bases.empty()) return readyTask(std::optional<std::string>());
  Completer<std::optional<std::string>> first;
  auto left = std::make_shared<size_t>(bases.size());
  for (const auto& base : bases) {
    Task<bool> probe = probeOn(s, base);
    probe.onDone([first, left, probe, host = hostOf(base)] {
      if (answerOf(probe)) {
        first.complete(host);
      } else if (--*left == 0) {
        first.complete(std::nullopt);
      }
    });
  }
  return first.future();
}

Task<std::optional<std::string>> reachableOn(StatePtr s) {
  const auto candidates = ApiEndpoint::candidates();
  if (auto host = co_await firstHealthyHost(s, candidates)) co_return host;
  co_return co_await firstHealthyHost(s, withoutAny(ApiEndpoint::_emergencyDoors(), candidates));
}

}  // namespace

// ---- lists ----

std::string ApiEndpoint::primaryBase() {
  return withoutTrailingSlashes(EndpointConfig::current().api.primary);
}

std::vector<std::string> ApiEndpoint::candidates() {
  const auto& api = EndpointConfig::current().api;
  std::vector<std::string> list;
  addUnique(list, withoutTrailingSlashes(api.primary));
  addUnique(list, withoutTrailingSlashes(api.fallback));
  addUnique(list, withoutTrailingSlashes(api.mirror));
  for (const auto& r : api.regional) addUnique(list, withoutTrailingSlashes(r));
  addDoors(list, current()->regularDoors);
  return list;
}

std::vector<std::string> ApiEndpoint::_emergencyDoors() {
  const auto& s = *current();
  std::vector<std::string> list;
  addDoors(list, s.regularDoors);
  addDoors(list, s.allDoors);
  addDoors(list, s.fallbackDoors);
  return list;
}

std::vector<std::string> ApiEndpoint::_allKnownBases() {
  auto list = candidates();
  for (const auto& d : _emergencyDoors()) addUnique(list, d);
  return list;
}

ApiEndpoint::DoorProvider& ApiEndpoint::regularDoorBases() { return current()->regularDoors; }
ApiEndpoint::DoorProvider& ApiEndpoint::allDoorBases() { return current()->allDoors; }
ApiEndpoint::DoorProvider& ApiEndpoint::fallbackDoorBases() { return current()->fallbackDoors; }

// ---- choice ----

Task<void> ApiEndpoint::restore() { return restoreOnce(current()); }

Task<std::string> ApiEndpoint::select(IsCurrent isCurrent) {
  if (isCurrent) return selectOwned(current(), std::move(isCurrent));
  return selectOn(current());
}

Task<std::string> ApiEndpoint::ready() { return readyOn(current()); }

Task<std::optional<std::string>> ApiEndpoint::switchAfterFailure(const std::string& failedBase) {
  const StatePtr& s = current();
  auto it = s->switching.find(failedBase);
  if (it != s->switching.end()) return it->second;
  Task<std::optional<std::string>> run = switchOn(s, failedBase);
  if (run.done()) return run;
  s->switching.emplace(failedBase, run);
  run.onDone([s, failedBase, state = run.state()] {
    auto found = s->switching.find(failedBase);
    if (found != s->switching.end() && found->second.state() == state) s->switching.erase(found);
  });
  return run;
}

// ---- URLs ----

std::optional<std::string> ApiEndpoint::matchingBase(const std::string& url) {
  const auto u = parseUrl(url);
  if (!u || !u->userinfo.empty()) return std::nullopt;
  for (const auto& base : _allKnownBases()) {
    const auto b = parseUrl(base);
    if (!b || b->scheme != u->scheme || b->host != u->host || b->port != u->port) continue;
    if (u->path == b->path || u->path.rfind(b->path + "/", 0) == 0) return base;
  }
  return std::nullopt;
}

std::string ApiEndpoint::originClass(const std::string& url) {
  const auto match = matchingBase(url);
  if (!match) return "other";
  const auto& api = EndpointConfig::current().api;
  const auto is = [&](const std::string& builtIn) {
    return !builtIn.empty() && withoutTrailingSlashes(builtIn) == *match;
  };
  if (is(api.primary)) return "primary";
  if (is(api.fallback)) return "fallback";
  if (is(api.mirror)) return "mirror";
  if (std::any_of(api.regional.begin(), api.regional.end(), is)) return "ru_mirror";
  return "door";
}

std::string ApiEndpoint::replaceBase(const std::string& url, const std::string& from,
                                     const std::string& to) {
  const auto u = parseUrl(url);
  const auto f = parseUrl(from);
  const auto t = parseUrl(to);
  if (!u || !f || !t) return url;
  const std::string rest = u->path.size() >= f->path.size() ? u->path.substr(f->path.size()) : "";
  const std::string path = t->path + rest;
  const int port = t->port == defaultPort(t->scheme) ? -1 : t->port;
  GUri* built = g_uri_build(G_URI_FLAGS_ENCODED, t->scheme.c_str(), nullptr, t->host.c_str(), port,
                            path.c_str(), u->hasQuery ? u->query.c_str() : nullptr,
                            u->hasFragment ? u->fragment.c_str() : nullptr);
  char* text = g_uri_to_string(built);
  std::string out = text;
  g_free(text);
  g_uri_unref(built);
  return out;
}

// ---- probes and races ----

Task<bool> ApiEndpoint::_probe(const std::string& base) { return probeOn(current(), base); }

Task<bool> ApiEndpoint::_healthProbe(const std::string& base) { return healthProbe(base); }

Task<bool> ApiEndpoint::_selectionProbe(const std::string& base) {
  return selectionProbeOn(current(), base);
}

Task<std::optional<size_t>> ApiEndpoint::_firstAnsweredInPriority(
    std::vector<Task<bool>> probes, std::function<bool(size_t)> allowed) {
  if (probes.empty()) return readyTask(std::optional<size_t>());
  auto race = std::make_shared<PriorityRace>();
  race->answers.resize(probes.size());
  race->allowed = std::move(allowed);
  for (size_t i = 0; i < probes.size(); ++i) {
    if (probes[i].done()) {
      race->answers[i] = answerOf(probes[i]);
      continue;
    }
    ++race->running;
    probes[i].onDone([race, i, probe = probes[i]] {
      race->answers[i] = answerOf(probe);
      --race->running;
      race->evaluate(race);
    });
  }
  race->evaluate(race);
  return race->done.future();
}

Task<void> ApiEndpoint::_adopt(std::string base, IsCurrent isCurrent) {
  return adoptOn(current(), std::move(base), std::move(isCurrent));
}

bool ApiEndpoint::isAllowed(const std::string& base) { return current()->allowed(base); }

// ---- reachability ----

Task<std::optional<std::string>> ApiEndpoint::reachableCandidate() {
  return reachableOn(current());
}

Task<bool> ApiEndpoint::currentEndpointReachable() { return _probe(current()->current); }

std::vector<std::string> ApiEndpoint::hosts() {
  std::vector<std::string> out;
  for (const auto& base : candidates()) addUnique(out, hostOf(base));
  return out;
}

std::vector<std::string> ApiEndpoint::allKnownHosts() {
  std::vector<std::string> out;
  for (const auto& base : _allKnownBases()) addUnique(out, hostOf(base));
  addUnique(out, hostOf(current()->current));
  return out;
}

// ---- clients ----

bool ApiEndpoint::acceptsMirrorSubdomainCertificate(GTlsCertificate* certificate,
                                                    const std::string& host, int port) {
  return quelvo::acceptsMirrorSubdomainCertificate(
      certificate, host, port, EndpointConfig::current().mirrorPins, scheduler().wallNow());
}

void ApiEndpoint::configureMirrorHttpClient(HttpClient& client) {
  SoupTransport::CertificateAcceptor acceptor =
      [](const RequestOptions& request, GTlsCertificate* certificate, GTlsCertificateFlags) {
        const auto url = parseUrl(request.url);
        return url && acceptsMirrorSubdomainCertificate(certificate, url->host, url->port);
      };
  auto platform = std::make_shared<SoupTransport>();
  platform->setCertificateAcceptor(acceptor);
  CheckProxyRoute route([acceptor](const std::string& address) -> std::shared_ptr<HttpTransport> {
    return soupTransportThroughProxy(address, acceptor);
  });
  client.setTransport(std::make_shared<ReconnectHoldAdapter>(std::move(platform), std::move(route)));
}

void ApiEndpoint::dropPooledConnections(HttpClient& client) {
  if (!client.hasTransport()) return;
  try {
    const std::shared_ptr<HttpTransport> old = client.transport();
    configureMirrorHttpClient(client);
    old->close();
  } catch (const std::exception& e) {
    kLog.debug("dropping pooled connections failed: {}", e.what());
  }
}

// ---- state ----

const std::string& ApiEndpoint::_current() { return current()->current; }
int64_t ApiEndpoint::_generation() { return current()->generation; }
bool ApiEndpoint::_selected() { return current()->selected; }
const std::optional<std::string>& ApiEndpoint::_restoredBase() { return current()->restoredBase; }

void ApiEndpoint::installHooks() {
  auto& e = MyAPI::hooks().endpoint;
  e.matchingBase = [](const std::string& url) { return matchingBase(url); };
  e.ready = [] { return ready(); };
  e.replaceBase = [](const std::string& url, const std::string& from, const std::string& to) {
    return replaceBase(url, from, to);
  };
  e.switchAfterFailure = [](const std::string& failed) { return switchAfterFailure(failed); };
  e.originClass = [](const std::string& url) { return originClass(url); };
  e.currentBase = [] { return _current(); };
  e.configureClient = [](HttpClient& client) { configureMirrorHttpClient(client); };
}

void ApiEndpoint::resetForTest() { current() = std::make_shared<State>(); }

void ApiEndpoint::setProbeForTest(Probe probe) { current()->probe = std::move(probe); }

}  // namespace quelvo
