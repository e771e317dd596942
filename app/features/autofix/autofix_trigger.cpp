/*
 * Remembers for each service how its connections and traffic checks went, and decides whether a
 * fix should be offered and for what reason. The recording functions edit a process-wide table,
 * and most then raise a shared revision so that listeners read again. reasonFor trusts local
 * evidence first and only then weighs the server's health report against later good connections
 * and dismissals. install must run before the VPN service's connects and disconnects reach the
 * table. There is no lock, so calls must not overlap on different threads.
 */
#include "features/autofix/autofix_trigger.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "models/lenient_text.h"
#include "services/my_vpn/my_vpn_connect_neighbours.h"
#include "services/my_vpn/my_vpn_neighbours.h"

namespace quelvo {

namespace {

// A std::map keeps its elements in place, so a record's reference stays valid while other services
// are added. offlineUntil is one deadline for the whole process, not one per service.
struct AutofixTriggerState {
  std::map<std::string, AutofixTrigger> all;
  std::optional<WallTime> offlineUntil;
};

AutofixTriggerState& autofixTriggerState() {
  static AutofixTriggerState state;
  return state;
}

WallTime autofixNow() { return scheduler().wallNow(); }

// The number itself means nothing; adding one only makes sure the value differs from the last.
void autofixRaiseRevision() {
  auto& revision = AutofixTrigger::revision();
  revision.setValue(revision.value() + 1);
}

// The first kAutofixDetailChars characters, not bytes: a Cyrillic message keeps as much as a
// Latin one, and the cut never ends inside a UTF-8 sequence.
std::string autofixCut(const std::string& text) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a two-byte
    // Cyrillic letter counts once.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Cuts at the start of the first character beyond the limit. With a limit of 3, "abcd" becomes
    // "abc" and "abc" is returned whole.
    if (chars++ == kAutofixDetailChars) return text.substr(0, i);
  }
  return text;
}

AutofixProtocolOutcome autofixOutcome(const std::string& protocol, bool connected,
                                      std::optional<bool> traffic, std::string reason,
                                      std::string detail) {
  return AutofixProtocolOutcome{protocol,          connected,         traffic,
                                std::move(reason), std::move(detail), autofixNow()};
}

}  // namespace

std::string logName(AutofixTriggerReason reason) {
  // Indexed by the enum's numeric value, so the names must keep the enum's order and a new reason
  // needs an entry here.
  static constexpr std::array<const char*, 3> kNames{"connectFailed", "tunnelDead", "server"};
  return std::string("AutofixTriggerReason.") + kNames[static_cast<size_t>(reason)];
}

RecordJson AutofixProtocolOutcome::toJson() const {
  RecordJson out = RecordJson::object();
  out["protocol"] = protocol;
  out["connected"] = connected;
  // Left out when unknown, which keeps "not measured" apart from a measured false.
  if (traffic) out["traffic"] = *traffic;
  if (!reason.empty()) out["reason"] = reason;
  if (!detail.empty()) out["detail"] = detail;
  out["at"] = isoUtc(at);
  return out;
}

// ---- the record ----

bool AutofixTrigger::fresh() const { return freshUntil && autofixNow() <= *freshUntil; }

void AutofixTrigger::prune() {
  const WallTime now = autofixNow();
  std::erase_if(failureStamps, [now](WallTime at) { return now - at > kAutofixStampKeep; });
}

// Removes only the evidence of failure. Outcomes, the last protocol and the connect times stay.
void AutofixTrigger::clearDeath() {
  failureStamps.clear();
  dead = false;
  deadAt.reset();
}

void AutofixTrigger::markAlive() {
  clearDeath();
  aliveAt = autofixNow();
}

// Replaces the protocol's earlier outcome and clears its detail. An empty protocol is skipped
// here, but the caller's other edits to the record still apply.
void AutofixTrigger::noteOutcome(const std::string& protocol, bool connected,
                                 std::optional<bool> traffic, std::string reason) {
  if (protocol.empty()) return;
  lastProtocol_ = protocol;
  outcomes[protocol] = autofixOutcome(protocol, connected, traffic, std::move(reason), "");
}

void AutofixTrigger::addStamp() {
  if (!fresh()) {
    const WallTime now = autofixNow();
    // The gap is measured from the last kept stamp, so a burst of retries counts once. With a gap
    // of g, failures at 0, 0.6g and 1.2g leave stamps at 0 and 1.2g.
    if (failureStamps.empty() || now - failureStamps.back() >= kAutofixStampGap)
      failureStamps.push_back(now);
  }
  prune();
}

// A dead tunnel outranks failed connects. Old stamps are pruned before counting, so two failures
// matter only while both are recent enough.
std::optional<AutofixTriggerReason> AutofixTrigger::localReason() {
  if (dead) return AutofixTriggerReason::tunnelDead;
  prune();
  if (failureStamps.size() >= 2) return AutofixTriggerReason::connectFailed;
  return std::nullopt;
}

// A death counts only if it came after the last disconnect and not before the last connect.
// Connected at 10:00 and dead at 10:05 is true; a disconnect at 10:06 makes it false.
bool AutofixTrigger::deadInSession() const {
  if (!deadAt) return false;
  if (disconnectedAt && !(*deadAt > *disconnectedAt)) return false;
  if (connectedAt && *deadAt < *connectedAt) return false;
  return true;
}

std::vector<AutofixProtocolOutcome> AutofixTrigger::protocols() const {
  std::vector<AutofixProtocolOutcome> out;
  out.reserve(outcomes.size());
  for (const auto& [name, outcome] : outcomes) out.push_back(outcome);
  // Newest first; outcomes with equal times keep the order they have in the map.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.at > b.at; });
  return out;
}

std::optional<std::string> AutofixTrigger::lastProtocol() const {
  if (lastProtocol_ && !lastProtocol_->empty()) return lastProtocol_;
  const auto newest = protocols();
  if (!newest.empty()) return newest.front().protocol;
  return std::nullopt;
}

std::optional<std::string> AutofixTrigger::lastProtocolFor(const std::string& serviceId) const {
  const AutofixTrigger* record = find(serviceId);
  if (!record) return std::nullopt;
  return record->lastProtocol();
}

// ---- the process-wide table ----

std::string AutofixTrigger::keyOf(const std::string& serviceId) {
  // Ids starting with "free:" share one record. Searching from position 0 tests the prefix only.
  return serviceId.rfind("free:", 0) == 0 ? std::string("free:saved") : serviceId;
}

// Never creates a record, unlike of(), so asking about an unknown service leaves the table as it
// was.
AutofixTrigger* AutofixTrigger::find(const std::string& serviceId) {
  auto& all = autofixTriggerState().all;
  const auto it = all.find(keyOf(serviceId));
  return it == all.end() ? nullptr : &it->second;
}

AutofixTrigger& AutofixTrigger::of(const std::string& serviceId) {
  return autofixTriggerState().all[keyOf(serviceId)];
}

AutofixTrigger& AutofixTrigger::instance() {
  // This object lives outside the table, so editing it changes no service's record.
  static AutofixTrigger receiver;
  return receiver;
}

ValueNotifier<int64_t>& AutofixTrigger::revision() {
  static ValueNotifier<int64_t> counter(0);
  return counter;
}

bool AutofixTrigger::offline() {
  const auto& until = autofixTriggerState().offlineUntil;
  return until && autofixNow() <= *until;
}

bool AutofixTrigger::isLocalDnsHandOverError(const std::string& message) {
  // The message is lowercased first, so the phrases compared below must be written in lower case.
  const std::string lower = lowerAscii(message);
  return lower.find("this computer's dns could not be switched to the tunnel") !=
             std::string::npos ||
         lower.find("a temporary file next to /etc/resolv.conf could not be created") !=
             std::string::npos ||
         (lower.find("resolv.conf") != std::string::npos &&
          lower.find("read-only file system") != std::string::npos);
}

// ---- recording ----

void AutofixTrigger::change(const std::string& serviceId,
                            const std::function<void(AutofixTrigger&)>& edit) {
  // An empty id changes nothing and raises no revision. Otherwise the edit is finished before
  // listeners are told, so they read the new state.
  if (serviceId.empty()) return;
  edit(of(serviceId));
  autofixRaiseRevision();
}

void AutofixTrigger::recordConnect(const std::string& protocol, const ConnectResult& result,
                                   const std::string& serviceId) {
  const std::string message = result.message().value_or("");
  // A superseded attempt or a missing system permission says nothing about the network, so the
  // record is left untouched.
  if (serviceId.empty() || protocol.empty() || result.reason() == ConnectResultReason::superseded ||
      message.find("VPN_PERMISSION_DENIED") != std::string::npos ||
      message.find("SYSTEM_EXTENSION_APPROVAL_REQUIRED") != std::string::npos)
    return;
  AutofixTrigger& record = of(serviceId);
  record.lastProtocol_ = protocol;
  if (result.isSuccess()) {
    const auto previous = record.outcomes.find(protocol);
    std::string reason;
    // The reason survives only from an outcome that had connected. A "tunnel_dead" from
    // recordTraffic is therefore kept across a reconnect, while "stuck" is dropped.
    if (previous != record.outcomes.end() && previous->second.connected)
      reason = previous->second.reason;
    record.outcomes[protocol] = autofixOutcome(protocol, true, std::nullopt, std::move(reason), "");
    record.failureStamps.clear();
    // deadAt is kept, but the new connectedAt is later, so deadInSession no longer counts that
    // death.
    record.dead = false;
    record.connectedAt = autofixNow();
  } else {
    // A failure caused by this computer being offline or by its DNS setup is not held against the
    // service: no outcome, stamp or revision, though the last protocol is already noted.
    if (offline() || isLocalDnsHandOverError(message)) return;
    record.outcomes[protocol] = autofixOutcome(protocol, false, std::nullopt,
                                               reasonName(result.reason()), autofixCut(message));
    record.addStamp();
  }
  record.prune();
  autofixRaiseRevision();
}

void AutofixTrigger::recordStuck(const std::string& protocol, const std::string& serviceId) {
  if (offline()) return;
  change(serviceId, [&](AutofixTrigger& record) {
    record.noteOutcome(protocol, false, std::nullopt, "stuck");
    record.addStamp();
  });
}

void AutofixTrigger::recordGaveUp(const std::string& protocol, const std::string& serviceId) {
  change(serviceId, [&](AutofixTrigger& record) {
    // Unlike a failed traffic check, this sets dead, so localReason reports tunnelDead without
    // waiting for further failures.
    record.dead = true;
    record.deadAt = autofixNow();
    record.noteOutcome(protocol, true, false, "tunnel_dead");
  });
}

void AutofixTrigger::recordTraffic(bool alive, const std::string& protocol,
                                   const std::string& serviceId) {
  change(serviceId, [&](AutofixTrigger& record) {
    record.noteOutcome(protocol, true, alive, alive ? "" : "tunnel_dead");
    if (alive) {
      record.markAlive();
    } else {
      // Notes only the time. By itself this offers no fix; it backs up a server report through
      // deadInSession.
      record.deadAt = autofixNow();
    }
  });
}

// Failure stamps are kept, so failed connects still add up across a disconnect.
void AutofixTrigger::recordDisconnected(const std::optional<std::string>& serviceId) {
  if (!serviceId) return;
  change(*serviceId, [](AutofixTrigger& record) {
    record.dead = false;
    record.disconnectedAt = autofixNow();
  });
}

void AutofixTrigger::resolved(const std::string& serviceId) {
  change(serviceId, [](AutofixTrigger& record) { record.markAlive(); });
}

// Drops the local evidence and notes the time; a server failure later than that can bring the
// offer back.
void AutofixTrigger::dismiss(const std::string& serviceId) {
  change(serviceId, [](AutofixTrigger& record) {
    record.clearDeath();
    record.dismissedAt = autofixNow();
  });
}

// Until freshUntil passes, reasonFor gives no reason and addStamp adds no stamps.
void AutofixTrigger::markFresh(const std::string& serviceId) {
  change(serviceId, [](AutofixTrigger& record) {
    record.freshUntil = autofixNow() + kAutofixFreshFor;
    record.failureStamps.clear();
    record.dead = false;
  });
}

// The deadline runs out by itself, and no revision is raised for it.
void AutofixTrigger::markOffline() {
  autofixTriggerState().offlineUntil = autofixNow() + kAutofixOfflineFor;
}

std::optional<AutofixTriggerReason> AutofixTrigger::reasonFor(const ActiveService& service) {
  if (service.isGuest() || service.id.empty()) return std::nullopt;
  AutofixTrigger* record = find(service.id);
  // Comes before the local evidence, so a tunnel marked dead within the fresh period offers
  // nothing either.
  if (record && record->fresh()) return std::nullopt;
  if (record) {
    if (const auto local = record->localReason()) return local;
  }
  const auto& health = service.connectionHealth;
  if (!health || !health->needsFix) return std::nullopt;
  // A server reason other than connectFailed needs a death seen locally in this session to back it
  // up.
  if (health->reason != ConnectionHealthReason::connectFailed &&
      !(record && record->deadInSession()))
    return std::nullopt;
  std::optional<WallTime> goodAt;
  if (record) {
    goodAt = record->aliveAt;
    // The later of the last good traffic check and the last connect is the moment the service was
    // known to work.
    if (record->connectedAt && (!goodAt || *record->connectedAt > *goodAt))
      goodAt = record->connectedAt;
  }
  const auto& failedAt = health->lastFailureAt;
  // A failure before that moment is out of date, and one without a time cannot outweigh it. Good
  // at 12:00 and failed at 11:50 gives no reason; failed at 12:10 goes on to the dismissal check.
  if (goodAt && (!failedAt || *failedAt < *goodAt)) return std::nullopt;
  const auto dismissedAt = record ? record->dismissedAt : std::nullopt;
  if (!dismissedAt) return AutofixTriggerReason::server;
  // After a dismissal only a newer failure counts; one with no time stays dismissed.
  if (failedAt && *failedAt > *dismissedAt) return AutofixTriggerReason::server;
  return std::nullopt;
}

void AutofixTrigger::install() {
  myVpnConnectNeighbours().autofixRecordConnect.install(
      [](std::string protocol, ConnectResult result, std::string serviceId) {
        recordConnect(protocol, result, serviceId);
      });
  myVpnNeighbours().autofixRecordDisconnected = &AutofixTrigger::recordDisconnected;
}

void AutofixTrigger::resetForTest() {
  // Clears the table, the offline deadline and the separate instance; the revision counter keeps
  // its value.
  autofixTriggerState() = AutofixTriggerState();
  instance() = AutofixTrigger();
}

}  // namespace quelvo
