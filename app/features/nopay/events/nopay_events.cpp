// Stamping, cleaning, the stored outbox and the correlation of the app's own events.
#include "features/nopay/events/nopay_events.h"

#include <cmath>
#include <exception>

#include "features/nopay/state/nopay_clock.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/scrub.h"
#include "foundation/uuid.h"
#include "services/prefs/prefs.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/process_instance.h"

namespace quelvo {

namespace {

constexpr Logger kNopayEventsLog("nopay");
constexpr size_t kNopayEventListCap = 8;
constexpr int kNopayEventDepthCap = 3;

size_t nopayEventTextLimit(const std::string& key) {
  if (key == "error_detail") return 2000;
  if (key == "journal") return 3000;
  if (key == "stack") return 4000;
  return 120;
}

// The length of one UTF-8 sequence from its lead byte (1 for a stray byte).
size_t nopayEventSeqLen(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The first `limit` UTF-16 units, cut before a character that would not fit whole.
std::string nopayEventCut(const std::string& text, size_t limit) {
  size_t units = 0;
  size_t i = 0;
  while (i < text.size()) {
    const size_t len =
        std::min(nopayEventSeqLen(static_cast<unsigned char>(text[i])), text.size() - i);
    const size_t need = len == 4 ? 2 : 1;
    if (units + need > limit) return text.substr(0, i);
    units += need;
    i += len;
  }
  return text;
}

std::optional<NopayJson> nopayEventClean(const NopayJson& value, size_t limit, int depth);

NopayJson nopayEventCleanMap(const NopayJson& map, int depth) {
  NopayJson out = NopayJson::object();
  for (const auto& [key, value] : map.items()) {
    if (auto cleaned = nopayEventClean(value, nopayEventTextLimit(key), depth)) {
      out[key] = std::move(*cleaned);
    }
  }
  return out;
}

std::optional<NopayJson> nopayEventClean(const NopayJson& value, size_t limit, int depth) {
  if (value.is_null()) return std::nullopt;
  if (value.is_boolean() || value.is_number_integer()) return value;
  if (value.is_number_float()) {
    if (!std::isfinite(value.get<double>())) return std::nullopt;
    return value;
  }
  if (value.is_string()) {
    // Secrets quoted in a text (a token, the trial secret) leave redacted.
    return NopayJson(nopayEventCut(scrubText(value.get_ref<const std::string&>()), limit));
  }
  if (depth >= kNopayEventDepthCap) return std::nullopt;
  if (value.is_object()) return nopayEventCleanMap(value, depth + 1);
  if (value.is_array()) {
    NopayJson out = NopayJson::array();
    for (size_t i = 0; i < value.size() && i < kNopayEventListCap; ++i) {
      if (auto cleaned = nopayEventClean(value[i], limit, depth + 1)) {
        out.push_back(std::move(*cleaned));
      }
    }
    return out;
  }
  return std::nullopt;
}

NopayOrderedJson nopayEventOrdered(const NopayJson& value) {
  if (value.is_object()) {
    NopayOrderedJson out = NopayOrderedJson::object();
    for (const auto& [k, v] : value.items()) out[k] = nopayEventOrdered(v);
    return out;
  }
  if (value.is_array()) {
    NopayOrderedJson out = NopayOrderedJson::array();
    for (const auto& v : value) out.push_back(nopayEventOrdered(v));
    return out;
  }
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_float()) return value.get<double>();
  return nullptr;
}

struct NopayCorrelationValues {
  std::optional<std::string> attemptId;
  std::optional<int64_t> trialId;
  bool live = false;
};

}  // namespace

int64_t NopayEventItem::tsMs() const {
  return nopayTruncated(nopayMember(event, "ts")).value_or(0);
}

NopayEvents::NopayEvents(const NopayClock& clock, Post post, DeviceId deviceId)
    : clock_(clock),
      post_(std::move(post)),
      deviceId_(deviceId ? std::move(deviceId)
                         : DeviceId([] { return TrialOfferAnalytics::deviceId(); })) {}

NopayEvents::~NopayEvents() { *alive_ = false; }

int64_t NopayEvents::nowMs() const {
  const auto us = clock_.now().time_since_epoch().count();
  return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}

NopayJson NopayEvents::sanitizeProps(const NopayJson& map) {
  if (!map.is_object()) return NopayJson::object();
  return nopayEventCleanMap(map, 0);
}

void NopayEvents::dropStaleAttempt() {
  if (tags_.attemptId && tags_.attemptAtMs && nowMs() - *tags_.attemptAtMs > kAttemptLifeMs) {
    tags_.clearAttempt();
  }
}

void NopayEvents::log(std::string name, NopayJson props) {
  try {
    dropStaleAttempt();
    const bool exposed = name == "nopay_offer_exposed";
    NopayJson stamped = NopayJson::object();
    if (tags_.trialId && !exposed) stamped["trial_id"] = *tags_.trialId;
    if (tags_.flow) stamped["flow"] = std::string(nopayWire(*tags_.flow));
    if (tags_.arm) stamped["arm"] = *tags_.arm;
    const NopayJson cleaned = sanitizeProps(props);
    for (const auto& [key, value] : cleaned.items()) stamped[key] = value;
    if (tags_.attemptId && !exposed) {
      stamped["attempt_id"] = *tags_.attemptId;
      stamped["seq"] = ++tags_.seq;
    }
    NopayJson event = NopayJson::object();
    event["event_id"] = uuidV4();
    event["name"] = std::move(name);
    event["ts"] = nowMs();
    event["props"] = std::move(stamped);
    queue_.push_back({std::move(event), 0});
    trim();
    persist();
    schedule();
  } catch (const std::exception& e) {
    kNopayEventsLog.warn("trial event not logged: {}", e.what());
  }
}

void NopayEvents::trim() {
  if (queue_.size() > kMaxQueued) {
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(queue_.size() - kMaxQueued));
  }
}

void NopayEvents::beginAttempt(std::string attemptId) {
  if (tags_.attemptId == attemptId) return;
  tags_.clearAttempt();
  tags_.attemptId = std::move(attemptId);
  tags_.attemptAtMs = nowMs();
  persist();
}

void NopayEvents::setGroup(std::optional<std::string> arm, std::optional<NopayFlow> flow) {
  tags_.setGroup(std::move(arm), flow);
}

void NopayEvents::setTrial(int64_t trialId, std::optional<NopayFlow> flow,
                           std::optional<std::string> arm) {
  tags_.trialId = trialId;
  tags_.setGroup(std::move(arm), flow);
}

void NopayEvents::endAttempt() {
  if (!tags_.attemptId) return;
  tags_.clearAttempt();
  persist();
}

std::string NopayEvents::snapshot() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["v"] = 2;
  out["attempt"] = nopayOrNull(tags_.attemptId);
  out["at"] = nopayOrNull(tags_.attemptAtMs);
  out["trial"] = nopayOrNull(tags_.trialId);
  out["flow"] = nopayWireOrNull(tags_.flow);
  out["arm"] = nopayOrNull(tags_.arm);
  out["seq"] = tags_.seq;
  NopayOrderedJson items = NopayOrderedJson::array();
  for (const auto& item : queue_) {
    NopayOrderedJson event = NopayOrderedJson::object();
    for (const char* key : {"event_id", "name", "ts", "props"}) {
      event[key] = nopayEventOrdered(nopayMember(item.event, key));
    }
    items.push_back({{"event", std::move(event)}, {"tries", item.tries}});
  }
  out["items"] = std::move(items);
  return out.dump();
}

// Chained, and each after the first read, so a write never precedes the load or another write.
// A write stores the state of when it runs, so requests made before that need no write of their
// own: a burst of events makes one write, not one encoding of the whole outbox per event.
void NopayEvents::persist() {
  if (writeQueued_) return;
  writeQueued_ = true;
  auto alive = alive_;
  Task<bool> writing = writes_.run<bool>([this, alive]() -> Task<bool> {
    try {
      Task<void> reading = load();
      co_await reading;
      if (!*alive) co_return false;
      writeQueued_ = false;
      const std::string text = snapshot();
      Task<Prefs*> opening = Prefs::instance();
      Prefs* prefs = co_await opening;
      Task<bool> setting = prefs->setString(kNopayEventOutboxKey, text);
      co_return co_await setting;
    } catch (const std::exception& e) {
      kNopayEventsLog.debug("trial events not stored: {}", e.what());
      co_return false;
    }
  });
  spawn(writing, "nopay events persist");
}

Task<void> NopayEvents::persisted() {
  Task<bool> last = writes_.run<bool>([]() -> Task<bool> { co_return true; });
  co_await last;
}

Task<void> NopayEvents::load() {
  if (!loading_) loading_ = readOutbox();
  return *loading_;
}

Task<void> NopayEvents::readOutbox() {
  auto alive = alive_;
  std::optional<std::string> text;
  try {
    Task<Prefs*> opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    text = prefs->getString(kNopayEventOutboxKey);
  } catch (const std::exception& e) {
    kNopayEventsLog.debug("trial events not read: {}", e.what());
  }
  if (!*alive) co_return;
  if (text) {
    NopayOutboxRecord stored = parseOutbox(*text, nowMs());
    std::vector<NopayEventItem> merged;
    for (auto& item : stored.items) {
      const auto& id = nopayMember(item.event, "event_id");
      bool queued = false;
      for (const auto& q : queue_) queued = queued || nopayMember(q.event, "event_id") == id;
      if (!queued) merged.push_back(std::move(item));
    }
    for (auto& item : queue_) merged.push_back(std::move(item));
    queue_ = std::move(merged);
    const NopayEventTags& kept = stored.tags;
    if (!tags_.attemptId && kept.attemptId) {
      tags_.attemptId = kept.attemptId;
      tags_.attemptAtMs = kept.attemptAtMs;
      tags_.seq = kept.seq;
      if (!tags_.trialId) tags_.trialId = kept.trialId;
      if (!tags_.flow) tags_.flow = kept.flow;
      if (!tags_.arm) tags_.arm = kept.arm;
    }
  }
  trim();
  schedule();
}

NopayOutboxRecord NopayEvents::parseOutbox(std::string_view text, int64_t nowMs) {
  NopayOutboxRecord out;
  const NopayJson outbox = parseJsonBounded(text);
  if (outbox.is_discarded() || !outbox.is_object()) return out;
  try {
    const NopayJson& items = nopayMember(outbox, "items");
    if (items.is_array()) {
      for (const auto& entry : items) {
        if (!entry.is_object()) continue;
        const NopayJson& event = nopayMember(entry, "event");
        if (!event.is_object() || !nopayMember(event, "event_id").is_string() ||
            !nopayMember(event, "name").is_string() || !nopayMember(event, "ts").is_number()) {
          continue;
        }
        const int64_t ts = nopayTruncated(nopayMember(event, "ts")).value_or(0);
        if (ts < nowMs - kStoredLifeMs) continue;  // (no subtraction that could overflow)
        const NopayJson& tries = nopayMember(entry, "tries");
        if (!tries.is_null() && !tries.is_number()) {
          throw NopayFormatException("tries: integer expected");
        }
        out.items.push_back({event, nopayTruncated(tries).value_or(0)});
      }
    }
  } catch (const std::exception& e) {
    kNopayEventsLog.debug("stored trial events ignored: {}", e.what());
    out.items.clear();
    return out;
  }
  try {
    const NopayJson& attempt = nopayMember(outbox, "attempt");
    const NopayJson& at = nopayMember(outbox, "at");
    if (attempt.is_string() && at.is_number() &&
        nopayTruncated(at).value_or(0) >= nowMs - kAttemptLifeMs) {
      out.tags.attemptId = attempt.get<std::string>();
      out.tags.attemptAtMs = nopayTruncated(at);
      out.tags.seq = jInt(outbox, "seq").value_or(0);
      out.tags.trialId = jInt(outbox, "trial");
      out.tags.flow = nopayMatchWire<NopayFlow>(jString(outbox, "flow"));
      out.tags.arm = jString(outbox, "arm");
    }
  } catch (const std::exception& e) {
    kNopayEventsLog.debug("stored trial attempt ignored: {}", e.what());
    out.tags.attemptId.reset();
  }
  return out;
}

void NopayCorrelation::set(std::optional<std::string> attemptId, std::optional<int64_t> trialId,
                           bool live) {
  processInstance<NopayCorrelationValues>() = {std::move(attemptId), trialId, live};
}

void NopayCorrelation::clear() { processInstance<NopayCorrelationValues>() = {}; }

NopayJson NopayCorrelation::props() {
  const auto& v = processInstance<NopayCorrelationValues>();
  NopayJson out = NopayJson::object();
  if (!v.live || !v.attemptId) return out;
  out["nopay_attempt_id"] = *v.attemptId;
  if (v.trialId) out["nopay_trial_id"] = *v.trialId;
  out["nopay_mode"] = "nopay";
  return out;
}

NopayJson NopayCorrelation::propsFor(std::string_view eventName) {
  static constexpr std::string_view kNames[] = {
      "tunnel_reconnecting", "tunnel_restored", "tunnel_no_traffic", "disconnected",
      "connect_stuck",       "app_lifecycle",   "login_failed",      "signup_failed"};
  for (auto name : kNames) {
    if (eventName == name) return props();
  }
  if (eventName.starts_with("checkout_attempt_")) return props();
  return NopayJson::object();
}

}  // namespace quelvo
