// Saving the location split: the checks, the PUT, the program groups, the premium protocol's
// saved routing, the cache drops and the services refresh, then the reconnect of a running tunnel
// onto the saved entry, with a fallback restart when that reconnect does not end connected.
// Every wait re-checks that this save still owns the page, its generation and the engine's apply
// attempt; a save that lost it ends silently.
#include <exception>
#include <set>

#include "localization/ascii_trim.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "pages/split/location_split_engine.h"
#include "pages/split/location_split_state.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/location_split_api.h"
#include "services/my_api/split_routing_calls.h"
#include "services/my_vpn/vpn_configuration_apply_attempt.h"
#include "services/prefs/prefs.h"
#include "services/split_routing/app_routes.h"
#include "services/split_routing/split_prefs.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/navigator.h"
#include "widgets/route.h"

namespace quelvo {

// One save's state, shared through a shared_ptr by save(), the body coroutine and the clean-up.
// The body can outlast the attempt's limit, so it must hold this record itself and cannot lean on
// save()'s frame.
struct LocationSplitPageState::SaveRun {
  int64_t generation = 0;
  ApplyAttemptPtr attempt;
  // Callbacks handed back by requireSavedRouting, old entry first. They are kept here until the
  // save ends, so they still stand during the reconnect.
  std::vector<std::function<void()>> releases;
  // True once the reply was accepted and the device stores were written. The timeout handler reads
  // it to tell a save that failed from a saved one whose reconnect did not finish.
  bool stored = false;
  // Set by the engine's onSuperseded callback. It turns a false reconnect answer into a normal
  // end: no fallback restart, and the page still closes.
  bool superseded = false;
};

namespace {

constexpr auto kReconnectPoll = std::chrono::milliseconds(250);
// 24 pauses of 250 ms give a connecting tunnel about 6 seconds, plus the time the readings take.
constexpr int kReconnectPauses = 24;
constexpr auto kFallbackPause = std::chrono::seconds(2);
// Bounds one whole restart try. The limits of its steps can add up to more (12 + 10 + 10 + 55 + 25
// = 112 s, without the pauses), so this one can end a try while a step is still within its own.
constexpr auto kFallbackTryLimit = std::chrono::seconds(85);
constexpr auto kStopLimit = std::chrono::seconds(12);
constexpr auto kAfterStop = std::chrono::milliseconds(350);
constexpr auto kFetchLimit = std::chrono::seconds(10);
constexpr auto kRefetchPause = std::chrono::milliseconds(450);
constexpr auto kConnectLimit = std::chrono::seconds(55);
constexpr auto kConnectedLimit = std::chrono::seconds(25);
constexpr auto kStatusPoll = std::chrono::milliseconds(250);

// The engine's reconnect after a save did not end with the tunnel connected.
struct RoutesReconnectFailed {};
// The save lost its ownership: it ends without any further effect or error.
struct SaveNotOwned {};

// The service's own domains, from the endpoint configuration: the site's main domain, the API
// host and the first mirror domain.
std::vector<std::string> protectedDomains() {
  const EndpointConfig& config = EndpointConfig::current();
  std::vector<std::string> out;
  // Normalises before storing: "..Example.com" becomes "example.com", and a host that is empty or
  // made of dots adds nothing.
  auto add = [&](std::string host) {
    while (!host.empty() && host.front() == '.') host.erase(host.begin());
    host = lowerAscii(host);
    if (!host.empty()) out.push_back(std::move(host));
  };
  add(config.siteDomains().main);
  add(urlHost(config.api.primary));
  if (!config.mirrorPins.domainSuffixes.empty()) add(config.mirrorPins.domainSuffixes.front());
  return out;
}

// `text` ends with "." followed by `suffix` (".example.com" ends so with "example.com").
bool endsWithDot(const std::string& text, const std::string& suffix) {
  // The strict size test keeps the index of the character before the suffix from wrapping below
  // zero; equal strings are therefore false here and callers compare them separately. The dot test
  // keeps "badexample.com" from matching "example.com".
  return text.size() > suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0 &&
         text[text.size() - suffix.size() - 1] == '.';
}

// The first service with that id; under force split a copy marked for split tunnelling, made
// through the service's JSON form.
std::optional<ActiveService> pickService(const ActiveServiceList& services, const std::string& id,
                                         bool forceSplit) {
  for (const auto& s : services) {
    if (!s || s->id != id) continue;
    if (forceSplit && !s->splitTunneling) {
      // The mark goes onto a JSON copy, so the entry in the caller's list keeps its own value.
      RecordJson json = s->toJson();
      json["split_tunneling"] = true;
      return ActiveService::fromJson(json);
    }
    return *s;
  }
  return std::nullopt;
}

// Without a test the reading is not tied to a save, which is what the fallback restart needs, as
// it runs after the attempt has finished.
Task<TunnelStatus> readStatus(TunnelTest isCurrent = {}) {
  auto reading =
      locationSplitEngine().status({.isCurrent = std::move(isCurrent), .preserveUnknown = true});
  co_return co_await reading;
}

// Reads the status every 250 ms until it is the wanted one or the span passed.
Task<bool> waitForStatus(TunnelStatus wanted, Duration span) {
  const MonoTime deadline = scheduler().now() + span;
  // The deadline is tested before a reading, not during it, so a slow reading can end after the
  // span, and a span of zero returns false without reading.
  while (scheduler().now() < deadline) {
    auto reading = readStatus();
    if (co_await reading == wanted) co_return true;
    auto pause = sleep(kStatusPoll);
    co_await pause;
  }
  co_return false;
}

// The body's end when it lost its ownership: a quiet false, also for a body that runs on after
// the attempt's limit and that nobody awaits any more.
Task<bool> quietly(Task<bool> body) {
  // Only the ownership loss is swallowed; other exceptions pass through to the handlers in save().
  try {
    co_return co_await body;
  } catch (const SaveNotOwned&) {
    co_return false;
  }
}

Task<bool> boundedBool(Task<bool> task, Duration limit) {
  auto bounded = withTimeout(std::move(task), limit);
  // No answer within the limit counts as false, so callers cannot tell a timeout from a refusal.
  const std::optional<bool> answer = co_await bounded;
  co_return answer.value_or(false);
}

Task<std::optional<ActiveService>> fetchService(std::string id, bool forceSplit) {
  try {
    auto fetching = withTimeout(locationSplitEngine().getActiveServices(), kFetchLimit);
    const auto result = co_await fetching;
    // A timeout, a failed result, an exception and an id that is not in the list all give nullopt,
    // which lets the restart go on to its next source for the service.
    if (!result || !result->isSuccess()) co_return std::nullopt;
    co_return pickService(result->value().value_or(ActiveServiceList{}), id, forceSplit);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

}  // namespace

std::string splitSaveErrorText(const SplitRequestRejected& rejection) {
  const std::string code = rejection.errorCode.value_or("");
  if (code == "split_block_protected") {
    const std::string message = rejection.what();
    // The blocked target is taken from the message text after its last ": ", so "rule: blocked:
    // example.com" yields "example.com". With no separator, or only blanks after it, the general
    // failure text is used.
    const auto at = message.rfind(": ");
    const std::string target =
        at == std::string::npos ? std::string() : trimAscii(message.substr(at + 2), kLineBlanks);
    if (target.empty()) return tr("location_split_save_failed");
    return trArgs("location_split_block_protected", {target});
  }
  static const std::map<std::string, std::string_view> keys = {
      {"split_vpn_not_owned", TrKey("location_split_err_vpn_not_owned")},
      {"split_vpn_unavailable", TrKey("location_split_err_vpn_unavailable")},
      {"split_vpn_inactive", TrKey("location_split_err_vpn_inactive")},
      {"split_vpn_not_ready", TrKey("location_split_err_vpn_not_ready")},
      {"split_shared_vpn_overloaded", TrKey("location_split_err_shared_overloaded")},
      {"split_exits_limit", TrKey("location_split_err_exits_limit")},
      {"split_plan_too_large", TrKey("location_split_err_plan_too_large")},
      {"split_others_block", TrKey("location_split_err_others_block")},
      {"split_hidden_block_conflict", TrKey("location_split_err_hidden_block")},
      {"split_conflict", TrKey("location_split_err_conflict")},
  };
  // A rejection without a code looks up the empty string, which is not a key, and so gets the
  // general text like an unlisted code.
  const auto found = keys.find(code);
  return tr(found == keys.end() ? std::string_view("location_split_save_failed") : found->second);
}

std::optional<std::string> LocationSplitPageState::protectedTarget(
    const std::string& presetId) const {
  const TrafficPreset* preset = nullptr;
  for (const auto& p : c->presets) {
    if (p.id == presetId) {
      preset = &p;
      break;
    }
  }
  // An unknown preset id counts as unprotected, so this check alone does not stop the save.
  if (!preset) return std::nullopt;
  const std::vector<std::string> guarded = protectedDomains();
  for (const auto& domain : preset->domains) {
    const std::string l = lowerAscii(domain);
    for (const auto& q : guarded) {
      // Both directions count. With "api.example.com" guarded, a preset with "example.com" would
      // cover it from above, and one with "eu.api.example.com" lies beneath it. The domain is
      // returned in the preset's own spelling, since it goes into the error text.
      if (l == q || endsWithDot(l, q) || endsWithDot(q, l)) return domain;
    }
  }
  return std::nullopt;
}

void LocationSplitPageState::_setError(const std::string& message, const std::string& code) {
  // The handlers reach this after awaits, so the origin is tested again here before page state is
  // touched.
  if (!_originCurrent()) return;
  setState([&] {
    errorText = message;
    errorCode = code;
    errorAccountRevision = _editorScope->expectedAccountRevision();
    errorGeneration = saveGeneration;
  });
}

bool LocationSplitPageState::_ownsSave(const SaveRun& run) const {
  // Reads page members, so a caller coming back from an await must test its alive token first.
  // Raising saveGeneration is enough to disown an older run.
  return _originCurrent() && saveGeneration == run.generation && run.attempt->isCurrent();
}

Task<void> LocationSplitPageState::save() {
  // A second press during a running save does nothing; it neither queues nor raises the
  // generation.
  if (saving || !_originCurrent()) co_return;
  // Unchosen destinations stop the save before a generation or an apply attempt is taken, so
  // nothing has to be released on this path.
  if (const int missing = missingChoices(); missing > 0) {
    AppActionEvents::SplitRuleArgs event;
    event.serviceId = splitServiceIdNumber(c->entryServiceId);
    event.count = missing;
    AppActionEvents::splitRule("save_blocked_unchosen", event);
    setState([&] {
      showMissingChoices = true;
      errorText = tr("location_split_choose_required");
      errorCode = "location_split_choose_required";
      errorAccountRevision = _editorScope->expectedAccountRevision();
      errorGeneration = saveGeneration;
    });
    co_return;
  }
  const Alive alive = this->alive();
  auto run = std::make_shared<SaveRun>();
  // Raised before the attempt begins, because the attempt's test compares against the new number.
  // That test captures the plain number and not the run: the run holds the attempt, and an attempt
  // holding the run would make a shared_ptr cycle.
  run->generation = ++saveGeneration;
  const int64_t g = run->generation;
  run->attempt =
      locationSplitEngine().beginOwnedConfigurationApply([this, alive, g]() -> std::optional<bool> {
        return alive && _originCurrent() && saveGeneration == g;
      });
  // Drops the target left by an earlier save, so the timeout handler can trust that a set value
  // came from this run.
  pendingReconnectServiceId.reset();
  setState([&] {
    saving = true;
    errorText.reset();
  });
  // co_await is not allowed inside a catch handler, so the handlers only raise this flag. The
  // restart runs after the block, when the releases and the attempt's finish are already done.
  bool fallback = false;
  {
    // However the body and the handlers end: the releases in order, the attempt's finish, then
    // the button back.
    struct Finish {
      std::function<void()> fn;
      ~Finish() { fn(); }
    } finish{[this, alive, run] {
      for (auto& release : run->releases) {
        // This runs from a destructor, where an escaping exception would terminate the program;
        // catching per release also lets the remaining ones run.
        try {
          if (release) release();
        } catch (const std::exception&) {
        }
      }
      run->attempt->finish();
      // A newer generation owns the saving flag, so an older run must not clear it.
      if (alive && mounted() && saveGeneration == run->generation)
        setState([&] { saving = false; });
    }};
    auto owned = [this, alive, run] { return alive && _ownsSave(*run); };
    try {
      auto body = VPNConfigurationApplyAttempt::run<bool>(
          run->attempt, [this, run] { return quietly(_saveBody(run)); });
      co_await body;
    } catch (const RoutesReconnectFailed&) {
      fallback = owned();
    } catch (const ConfigurationApplyTimeout&) {
      // The timed-out attempt is not asked whether it is current, as owned() would do. The account
      // and an unchanged intent revision decide instead, so a newer connection intent suppresses
      // both the error and the fallback.
      if (alive && _originCurrent() && saveGeneration == g && run->attempt->ownsAccount() &&
          run->attempt->intentRevision == locationSplitEngine().intentRevision()) {
        // Stored with a reconnect target means the time ran out during the reconnect, which the
        // fallback can still complete. Stored without a target reports the reconnect failure, and
        // not stored reports the plain timeout.
        if (run->stored && pendingReconnectServiceId) {
          fallback = true;
        } else {
          const char* key =
              run->stored ? "location_split_reconnect_failed" : "request_timeout_please_try_again";
          _setError(tr(key), key);
        }
      }
    } catch (const SplitRequestRejected& e) {
      if (owned()) {
        // The server's code is preferred over the HTTP status: "split_conflict" gives
        // "location_split_rejected_split_conflict", while a bare 409 gives
        // "location_split_rejected_409".
        const std::string suffix =
            e.errorCode && !e.errorCode->empty() ? *e.errorCode : std::to_string(e.statusCode);
        _setError(splitSaveErrorText(e), "location_split_rejected_" + suffix);
      }
    } catch (const StateError& e) {
      // The exception's own text is shown to the user, so code in the body that throws StateError
      // has to pass a displayable message.
      if (owned()) _setError(e.what(), "location_split_save_failed");
    } catch (const std::exception&) {
      if (owned()) _setError(tr("location_split_save_failed"), "location_split_save_failed");
    }
  }
  if (fallback && alive && saveGeneration == g && _originCurrent()) {
    auto again = _reconnectAfterSave();
    co_await again;
  }
}

Task<bool> LocationSplitPageState::_saveBody(std::shared_ptr<SaveRun> run) {
  const Alive alive = this->alive();
  // Called after awaits and before effects. The throw unwinds to quietly(), which ends the body
  // without an error; alive comes first because the page may be gone.
  auto own = [this, alive, run] {
    if (!alive || !_ownsSave(*run)) throw SaveNotOwned();
  };
  auto ownTest = [this, alive, run]() -> std::optional<bool> { return alive && _ownsSave(*run); };
  LocationSplitEngine& engine = locationSplitEngine();
  own();
  const bool linux = appRoutes();
  if (linux) {
    // The program groups are written back further down, so the save must wait until they have been
    // loaded.
    auto loaded = appPresetsLoaded.future();
    co_await loaded;
    own();
  }
  // With no entry service there is nothing to route through, and the block and reachability checks
  // are skipped.
  if (!c->entryServiceId.empty()) {
    for (const auto& rule : c->rules) {
      if (rule.destination != "block") continue;
      if (auto target = protectedTarget(rule.presetId))
        throw StateError(trArgs("location_split_block_protected", {*target}));
    }
    // Collects the services the configuration needs. Entry "12", others "direct" and rules to "15"
    // and "block" leave {"12", "15"}. The entry must be owned and, like the rest, reachable.
    std::set<std::string> ids{c->entryServiceId, c->others};
    for (const auto& rule : c->rules) ids.insert(rule.destination);
    ids.erase("direct");
    ids.erase("block");
    bool entryOwned = false;
    for (const auto& s : owned()) entryOwned = entryOwned || s->id == c->entryServiceId;
    std::set<std::string> reach;
    for (const auto& s : reachable()) reach.insert(s->id);
    bool allReachable = true;
    for (const auto& id : ids) allReachable = allReachable && reach.count(id);
    if (!entryOwned || !allReachable) throw StateError(tr("location_split_unavailable"));
  }

  // The revision the attempt started with. Comparing it after the status reading shows whether the
  // connection intent changed meanwhile; if it did, the save does not reconnect.
  const int64_t e = run->attempt->intentRevision;
  const std::optional<std::string> a = engine.activeServiceId();
  TunnelStatus status = TunnelStatus::disconnected;
  // The tunnel matters only when it runs on the old or the new entry. Otherwise status stays
  // disconnected and the save ends without touching it.
  if (a && (*a == args().savedEntryServiceId || *a == c->entryServiceId)) {
    auto reading = readStatus(ownTest);
    status = co_await reading;
  }
  own();
  const VPNProtocolType p = engine.selectedProtocol();
  const bool wasActive = e == engine.intentRevision() &&
                         (status == TunnelStatus::connected || status == TunnelStatus::connecting);

  if (linux && c->appDestinations) {
    std::vector<AppRoutePreset> groups;
    for (const auto& preset : appRoutePresetsForPlatform(appPresets, _activeAppRoutePlatform())) {
      if (!preset.packages.empty() && !preset.destination.empty()) groups.push_back(preset);
    }
    // The other platform's groups are added back unchanged, so saving here does not drop them from
    // the configuration.
    for (const auto& preset : otherPlatformAppPresets) groups.push_back(preset);
    c->appDestinations = appRouteDestinations(groups, c->entryServiceId);
    c->appPresets = std::move(groups);
  }
  RecordJson body = c->toJson();
  if (c->others.empty()) body["others"] = "direct";
  if (othersExplicit && c->others == "direct") body["others_explicit"] = true;
  // Compared after the body is complete, since the program groups and the "others" fields are part
  // of the text. A match skips the request, the cache drops and the refresh, but not the program
  // store or the reconnect.
  const bool unchanged =
      linux && args().savedEntryServiceId == c->entryServiceId && body.dump() == openedConfigJson;

  const std::string owner = MyAPI::_accessTokenOwner(MyAPI::_accessToken());
  // The copy on this device, written after each step that reaches it while the save is owned.
  const auto storeOnDevice = [&]() -> Task<void> {
    // The lambda captures by reference, which holds because it is awaited inside this body while
    // the locals live.
    auto opened = Prefs::instance();
    Prefs* prefs = co_await opened;
    own();
    if (!prefs) co_return;
    auto written = writeLocalLocationSplitConfig(*prefs, owner, *c);
    co_await written;
    own();
  };
  // This first copy carries the revision the page already had; the write after the reply replaces
  // it with the new one.
  if (perDeviceOnly) {
    auto storing = storeOnDevice();
    co_await storing;
  }
  nlohmann::json reply;
  if (unchanged) {
    // The page's own configuration stands in for a reply, so both cases run through the same
    // parsing below.
    reply = {{"data", nlohmann::json::parse(c->toJson().dump())}};
  } else {
    auto sending = LocationSplitApi::locationSplitRequest(
        "", *_editorScope, [ownTest] { return ownTest().value_or(false); },
        {.body = std::move(body)});
    reply = co_await sending;
  }
  own();
  // Checked before the run is marked as stored, so a malformed reply is reported as a failed save.
  if (!reply.is_object() || !reply.contains("data") || !reply["data"].is_object())
    throw StateError(kInvalidSplitResponse);
  const LocationSplitConfig saved = LocationSplitConfig::fromJson(RecordJson(reply["data"]));
  c->revision = saved.revision;
  if (perDeviceOnly && !unchanged) {
    auto storing = storeOnDevice();
    co_await storing;
  }
  if (linux) {
    auto storing = _appStore().save(appPresets);
    co_await storing;
    AppActionEvents::SplitRuleArgs event;
    event.serviceId = splitServiceIdNumber(c->entryServiceId);
    event.targetType = "apps";
    event.count = static_cast<int64_t>(appRouteExcludedPackages(appPresets).size());
    AppActionEvents::splitRule("apps_saved", event);
    own();
  }
  // From here on a timeout is a reconnect matter, no longer a failed save.
  run->stored = true;
  savedConfig = saved;

  if (!unchanged) {
    // The previous entry is registered without a revision and the new one with the revision just
    // saved. When both are the same service only the second call is made.
    const std::string& oldEntry = args().savedEntryServiceId;
    if (!oldEntry.empty() && oldEntry != saved.entryServiceId)
      run->releases.push_back(engine.requireSavedRouting(oldEntry, std::nullopt));
    if (!saved.entryServiceId.empty())
      run->releases.push_back(engine.requireSavedRouting(saved.entryServiceId, saved.revision));
    AppActionEvents::send("location_split_saved",
                          {{"service_id", c->entryServiceId},
                           {"others", c->others == "direct" ? "direct" : "service"},
                           {"rules", c->rules.size()}});
    own();
    auto profiles = engine.invalidateAll([ownTest] { return ownTest().value_or(false); });
    auto configurations = engine.clearServiceConfigurations(ownTest);
    co_await profiles;
    co_await configurations;
    own();
    // Asked for after both drops have ended, so the refresh does not run ahead of them.
    auto refreshing = engine.requestRefresh();
    co_await refreshing;
    own();
  }

  if (wasActive && a) {
    // Without a saved entry the tunnel returns to the service it was on, with the protocol
    // selected before the save; with one it moves to that entry on quelvoKestrix.
    const std::string r = saved.entryServiceId.empty() ? *a : saved.entryServiceId;
    const VPNProtocolType protocol =
        saved.entryServiceId.empty() ? p : VPNProtocolType::quelvoKestrix;
    // Set before the reconnect starts, because a timeout during it needs the target for the
    // fallback.
    pendingReconnectServiceId = r;
    pendingReconnectProtocol = protocol;
    if (!saved.entryServiceId.empty()) engine.selectProtocol(VPNProtocolType::quelvoKestrix);
    ReconnectArgs reconnect;
    reconnect.wasActiveBeforeSave = true;
    // The revision from the start of the save, not the current one, so the engine can notice an
    // intent that changed in between.
    reconnect.expectedIntentRevision = e;
    reconnect.configurationApply = run->attempt;
    reconnect.onSuperseded = [run] { run->superseded = true; };
    reconnect.replacementServiceId = r;
    reconnect.forceReconnect = true;
    reconnect.userInitiated = true;
    reconnect.resolveProtocol = [protocol](const ActiveService&) {
      return std::optional<VPNProtocolType>(protocol);
    };
    auto reconnecting = engine.reconnectIfActive(*a, std::move(reconnect));
    const bool done = co_await reconnecting;
    own();
    // A refusal that was not superseded goes to the fallback; a superseded one falls through and
    // closes the page without a status check.
    if (!done && !run->superseded) throw RoutesReconnectFailed();
    if (done) {
      auto first = readStatus(ownTest);
      TunnelStatus now = co_await first;
      // Keeps waiting only while the status is connecting; another status ends the loop at once.
      // Counting the first, there are at most 25 readings.
      for (int pauses = 0; now == TunnelStatus::connecting && pauses < kReconnectPauses; ++pauses) {
        own();
        auto pause = sleep(kReconnectPoll);
        co_await pause;
        own();
        auto next = readStatus(ownTest);
        now = co_await next;
      }
      own();
      if (now != TunnelStatus::connected) throw RoutesReconnectFailed();
    }
  }
  own();
  if (mounted()) _popSelf(saved);
  co_return true;
}

Task<bool> LocationSplitPageState::_reconnectAfterSave() {
  if (!pendingReconnectServiceId || !_originCurrent()) co_return false;
  const std::string t = *pendingReconnectServiceId;
  const std::string entry = savedConfig ? savedConfig->entryServiceId : c->entryServiceId;
  // Split marking is forced only when the target is the saved entry. A return to the former
  // service keeps its own marking and the remembered protocol.
  const bool forceSplit = !t.empty() && entry == t;
  const VPNProtocolType protocol =
      forceSplit ? VPNProtocolType::quelvoKestrix
                 : pendingReconnectProtocol.value_or(VPNProtocolType::quelvoKestrix);
  const Alive alive = this->alive();
  setState([&] {
    reconnecting = true;
    errorText.reset();
  });
  // Copied before the first await, so the tries do not depend on the page's arguments later.
  const ActiveServiceList services = args().services;
  bool ok = false;
  for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
    // The attempt is finished by now, so the session and the page's own test take over the
    // ownership check before each try.
    const bool allowed = alive && mounted() && _editorScope->isCurrentNativeSession() &&
                         (!args().isCurrent || args().isCurrent());
    if (!allowed) {
      if (alive && mounted()) setState([&] { reconnecting = false; });
      co_return false;
    }
    try {
      auto trying =
          boundedBool(restartTunnelAfterSave(t, protocol, services, forceSplit), kFallbackTryLimit);
      ok = co_await trying;
    } catch (const std::exception&) {
      ok = false;
      if (!alive) co_return false;
      // An exception ends the tries and goes on to the failure report, while a plain false gets
      // one more try after 2 seconds.
      break;
    }
    if (!alive) co_return false;
    if (!ok && attempt == 0) {
      auto pause = sleep(kFallbackPause);
      co_await pause;
      if (!alive) co_return false;
    }
  }
  if (mounted()) setState([&] { reconnecting = false; });
  AppActionEvents::SplitRuleArgs event;
  event.serviceId = splitServiceIdNumber(t);
  AppActionEvents::splitRule(ok ? "reconnect_fallback_ok" : "reconnect_fallback_failed", event);
  if (_originCurrent()) {
    if (ok) {
      // Cleared on success only; after a failure the target remains for a later call.
      pendingReconnectServiceId.reset();
      if (mounted() && savedConfig) _popSelf(*savedConfig);
    } else {
      _setError(tr("location_split_reconnect_failed"), "location_split_reconnect_failed");
    }
  }
  co_return ok;
}

Task<bool> LocationSplitPageState::restartTunnelAfterSave(std::string serviceId,
                                                          VPNProtocolType protocol,
                                                          ActiveServiceList services,
                                                          bool forceSplit) {
  LocationSplitEngine& engine = locationSplitEngine();
  // The cache is read before the disconnect and the fetch, so a service that is missing from later
  // lists can still be used as the last resort.
  const auto cached = engine.cachedServicesForAccount();
  std::optional<ActiveService> fallback =
      pickService(cached.value_or(ActiveServiceList{}), serviceId, forceSplit);
  if (!fallback) fallback = pickService(services, serviceId, forceSplit);

  auto reading = readStatus();
  // Anything but disconnected, connecting included, is stopped first. If the tunnel is not down
  // within 12 seconds the try ends without starting a new connection.
  if (co_await reading != TunnelStatus::disconnected) {
    auto stopping = engine.disconnect({});
    co_await stopping;
    auto stopped = waitForStatus(TunnelStatus::disconnected, kStopLimit);
    if (!co_await stopped) co_return false;
    auto settle = sleep(kAfterStop);
    co_await settle;
  }
  auto fetching = fetchService(serviceId, forceSplit);
  std::optional<ActiveService> found = co_await fetching;
  if (!found) {
    auto pause = sleep(kRefetchPause);
    co_await pause;
    auto again = fetchService(serviceId, forceSplit);
    found = co_await again;
  }
  // The sources in order are a fetch, a second fetch after 450 ms, the cache as it is now, the
  // cache from before the stop and the page's list.
  if (!found) {
    found = pickService(engine.cachedServicesForAccount().value_or(ActiveServiceList{}), serviceId,
                        forceSplit);
  }
  if (!found) found = fallback;
  if (!found) co_return false;
  // A service marked for split tunnelling overrides the requested protocol. Another protocol is
  // passed to the connect call without changing the engine's selection.
  if (forceSplit || found->splitTunneling) protocol = VPNProtocolType::quelvoKestrix;
  if (protocol == VPNProtocolType::quelvoKestrix) engine.selectProtocol(protocol);
  auto connecting = boundedBool(
      engine.connectService(*found, {.protocol = protocol, .userInitiated = true}), kConnectLimit);
  // A true answer is not taken as connected: the status must also reach connected within 25
  // seconds.
  if (!co_await connecting) co_return false;
  auto connected = waitForStatus(TunnelStatus::connected, kConnectedLimit);
  co_return co_await connected;
}

void LocationSplitPageState::_popSelf(const LocationSplitConfig& config) {
  Route* route = routeOf(context());
  NavigatorState* navigator = navigatorOf(context());
  if (!navigator) return;
  // A route that already left the navigator must not pop again, or the page beneath would be
  // closed.
  if (route && !route->isActive()) return;
  if (route && !route->isCurrent()) {
    // Modal routes above are closed one by one until this page is on top, so the configuration
    // goes out as this page's result and not a dialog's.
    while (navigator->current() && navigator->current() != route) {
      Route* top = navigator->current();
      if (!top->modal()) {
        // A full page above: this page leaves from beneath it.
        navigator->removeRoute(*route, config);
        return;
      }
      // A refused pop leaves the same route on top, and going on would loop without end.
      if (!navigator->pop()) return;
    }
  }
  navigator->pop(config);
}

}  // namespace quelvo
