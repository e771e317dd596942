// The custody's daemon exchange: requests built from the receipt's selectors, answers decoded
// and snapshots checked against the receipt, the configuration maps, and the custody's facts.
#include <limits>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/scheduler.h"
#include "foundation/secure_random.h"
#include "foundation/uuid.h"
#include "localization/app_locale.h"
#include "services/my_api/app_error_metadata.h"
#include "services/my_vpn/my_vpn.h"
#include "services/notifications/blocked_os_notifications.h"
#include "services/notifications/blocked_os_text.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/ascii_shape.h"

namespace quelvo {
namespace {

using ordered_json = nlohmann::ordered_json;

// A missing key and a value of another type both count as different, so malformed answers need no
// exception handling here.
bool blockedOsSame(const nlohmann::json& answer, const char* key, const std::string& expected) {
  const nlohmann::json* value = jsonMember(answer, key);
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == expected;
}

// Missing and wrongly typed values read as empty text, so callers that need a real value must
// check the answer first.
std::string blockedOsText(const nlohmann::json& answer, const char* key) {
  const nlohmann::json* value = jsonMember(answer, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// A random UUID version 4 from the secure source.
std::string blockedOsFactId() { return uuidV4(); }

// Catches what fails while the recording is awaited; errors thrown before a task exists are caught
// in _fact.
Task<void> blockedOsFactQuietly(Task<void> recording) {
  try {
    co_await recording;
  } catch (...) {
    rethrowIfCancelled();
    // A fact that cannot be recorded changes nothing for the user.
  }
}

// These states take the durable route in _fact when the receipt has an analytics owner.
bool blockedOsDurableState(const std::string& state) {
  return state == "explanation_requested" || state == "explanation_opened" ||
         state == "explanation_open_failed";
}

}  // namespace

bool blockedOsHex(const nlohmann::json& value, size_t digits) {
  // The type test comes first because get_ref throws on a value that is not a string. Upper-case
  // digits are refused.
  return value.is_string() && isLowerHex(value.get_ref<const std::string&>(), digits);
}

// ^[1-9][0-9]{0,18}$ and at most the largest signed 64-bit number, compared digit-wise.
bool blockedOsServiceId(const std::string& text) {
  // Rules out a leading zero, so "0" and "007" fail and each number has a single spelling.
  if (text.empty() || text.size() > 19 || text[0] < '1' || text[0] > '9') return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  static const std::string kMax = std::to_string(std::numeric_limits<int64_t>::max());
  // Texts of equal length with digits only sort like numbers, so no conversion can overflow:
  // "9223372036854775807" passes, "9223372036854775808" does not, and shorter texts are below the
  // limit anyway.
  return text.size() < kMax.size() || text <= kMax;
}

std::string BlockedOsNotifications::_random(size_t count) {
  const std::string bytes = secureRandomBytes(count);
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (char c : bytes) {
    // A plain char may be signed, and shifting a negative value would give a negative index. As
    // unsigned, the byte 0xAF gives 10 and 15, thus "af"; the result has twice count digits.
    const auto b = static_cast<unsigned char>(c);
    out += digits[b >> 4];
    out += digits[b & 0x0f];
  }
  return out;
}

// Sent before any receipt exists, so it starts disabled with an unknown permission. It names the
// descriptor by its hash, where the receipt's configuration carries the payload hash the daemon
// answered with.
ordered_json BlockedOsPending::configuration() const {
  const BlockedOsText text = BlockedOsText::forLanguage(AppLocale::code());
  ordered_json out = ordered_json::object();
  out["schema_version"] = 1;
  out["enabled"] = false;
  out["permission"] = "unknown";
  out["owner_epoch"] = ownerEpoch;
  out["auth_binding"] = authBinding;
  out["command_nonce"] = commandNonce;
  out["descriptor_sha256"] = descriptorSha256;
  out["service_id"] = serviceId;
  out["title"] = text.title;
  out["body"] = text.body;
  out["action_title"] = text.actionTitle;
  return out;
}

// These three values tell the daemon which custody a request is about; _request puts them into
// each call it makes.
ordered_json BlockedOsReceipt::selectors() const {
  ordered_json out = ordered_json::object();
  out["owner_epoch"] = owner->ownerEpoch;
  out["command_nonce"] = owner->commandNonce;
  out["auth_binding"] = authBinding;
  return out;
}

ordered_json BlockedOsReceipt::configuration() const {
  // The words are looked up anew at each call, so a change of language or of the company flag
  // shows in the next configuration.
  const BlockedOsText text = BlockedOsText::forSource(AppLocale::code(), company);
  ordered_json out = ordered_json::object();
  out["schema_version"] = 1;
  out["enabled"] = enabled;
  out["permission"] = permission;
  out["owner_epoch"] = owner->ownerEpoch;
  out["auth_binding"] = authBinding;
  out["payload_sha256"] = owner->payloadSha256;
  out["command_nonce"] = owner->commandNonce;
  out["service_id"] = owner->serviceId;
  out["title"] = text.title;
  out["body"] = text.body;
  out["action_title"] = text.actionTitle;
  return out;
}

BlockedOsStart BlockedOsReceipt::value() const {
  // The serial becomes the id that isCurrentReceipt later compares with the active receipt.
  return BlockedOsStart{std::to_string(serial), permission,           owner->ownerEpoch,
                        owner->commandNonce,    owner->payloadSha256, owner->serviceId};
}

std::optional<nlohmann::json> BlockedOsNotifications::_decode(const nlohmann::json& answer) {
  // An answer may come as JSON text or as a parsed object. Text is measured before it is parsed,
  // an object is checked for depth, and in both cases anything but an object gives nullopt.
  if (answer.is_string()) {
    const auto& text = answer.get_ref<const std::string&>();
    if (text.size() > kBlockedOsAnswerCap) return std::nullopt;
    nlohmann::json parsed = parseJsonBounded(text);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
  }
  if (!answer.is_object() || jsonNestedDeeperThan(answer)) return std::nullopt;
  return answer;
}

Task<std::optional<nlohmann::json>> BlockedOsNotifications::_request(BlockedOsReceiptPtr receipt,
                                                                     std::string operation,
                                                                     ordered_json extra) {
  ordered_json params = receipt->selectors();
  params["kestrix_request"] = operation;
  if (extra.is_object())
    for (auto it = extra.begin(); it != extra.end(); ++it) params[it.key()] = it.value();
  auto calling = MyVPN::callDaemon(kBlockNoticeMethod, std::move(params), kBlockNoticeTimeout);
  const DaemonReply reply = co_await calling;
  // A failed call and an answer that cannot be decoded both come back as nullopt; the caller
  // cannot tell them apart.
  if (!reply.ok()) co_return std::nullopt;
  co_return _decode(reply.dataMap());
}

bool BlockedOsNotifications::_sameSnapshot(const BlockedOsReceiptPtr& receipt,
                                           const nlohmann::json& answer, bool initial) {
  // An answer may arrive after the custody was retired or replaced, so the receipt's own state is
  // checked before the content.
  if (!receipt || !receipt->owner->isCurrent() || activeReceipt() != receipt || !receipt->live)
    return false;
  if (!answer.is_object()) return false;
  const BlockedOsOwner& owner = *receipt->owner;
  const nlohmann::json* schema = jsonMember(answer, "schema_version");
  if (schema == nullptr || !schema->is_number_integer() || schema->get<int64_t>() != 1)
    return false;
  const nlohmann::json* supported = jsonMember(answer, "supported");
  // Only the JSON boolean true passes; the number 1 or the text "true" does not equal it.
  if (supported == nullptr || *supported != true) return false;
  if (!blockedOsSame(answer, "owner_epoch", owner.ownerEpoch) ||
      !blockedOsSame(answer, "command_nonce", owner.commandNonce) ||
      !blockedOsSame(answer, "payload_sha256", owner.payloadSha256))
    return false;
  // Stands in for missing keys, so the lookups below can return a reference. It must outlive them,
  // hence a local outside the lambda.
  const nlohmann::json null;
  const auto at = [&](const char* key) -> const nlohmann::json& {
    const nlohmann::json* value = jsonMember(answer, key);
    return value != nullptr ? *value : null;
  };
  if (!blockedOsHex(at("profile_scope"), 64) || !blockedOsHex(at("applied_payload_sha256"), 64))
    return false;
  if (!blockedOsSame(answer, "auth_binding", receipt->authBinding)) return false;
  if (!blockedOsSame(answer, "service_id", owner.serviceId)) return false;
  // The hex check above has already proved this to be a string, so the conversion cannot throw.
  const std::string profileScope = at("profile_scope").get<std::string>();
  if (!blockedOsSame(answer, "owner_start_profile_scope", profileScope)) return false;
  if (!blockedOsHex(at("owner_start_history_generation"), 32)) return false;
  // The start generation is fixed by the first snapshot, and a later one must repeat it. The
  // current history generation is not compared with the adopted one, so it may move on.
  if (!initial && !blockedOsSame(answer, "owner_start_history_generation",
                                 receipt->ownerStartHistoryGeneration))
    return false;
  if (!blockedOsHex(at("history_generation"), 32)) return false;
  // The answer carries the current generation under two keys, and they must agree.
  if (!blockedOsSame(answer, "generation", at("history_generation").get<std::string>()))
    return false;
  const nlohmann::json& native = at("native_generation");
  if (!native.is_number_integer() || native.get<int64_t>() <= 0) return false;
  // Later snapshots must stay in the profile scope that was adopted; the first one has nothing to
  // match.
  if (!initial && receipt->profileScope != profileScope) return false;
  const nlohmann::json& events = at("events");
  // An empty list is fine, but one above the cap makes the whole snapshot fail rather than being
  // cut short.
  return events.is_array() && events.size() <= kBlockedOsSnapshotEventsMax;
}

// Checks nothing itself: call it only after _sameSnapshot accepted the same snapshot. Otherwise
// missing texts would be stored as empty, and a missing native generation would throw halfway
// through the update.
void BlockedOsNotifications::_adopt(BlockedOsReceipt& receipt, const nlohmann::json& snapshot) {
  receipt.profileScope = blockedOsText(snapshot, "profile_scope");
  receipt.historyGeneration = blockedOsText(snapshot, "history_generation");
  receipt.nativeGeneration = snapshot.at("native_generation").get<int64_t>();
  receipt.appliedPayloadSha256 = blockedOsText(snapshot, "applied_payload_sha256");
  receipt.ownerStartHistoryGeneration = blockedOsText(snapshot, "owner_start_history_generation");
  const nlohmann::json* producer = jsonMember(snapshot, "native_notice_producer");
  // An absent flag reads as false, which makes _setUp start polling.
  receipt.nativeNoticeProducer = producer != nullptr && *producer == true;
}

// The session binding and blocked hosts never enter a fact.
void BlockedOsNotifications::_fact(const BlockedOsReceiptPtr& receipt, const std::string& state,
                                   bool error) {
  if (!receipt) return;
  const std::string name = error ? "app_error" : "ui_action";
  nlohmann::json props = nlohmann::json::object();
  props["action"] = "blocked_os_notification";
  props["state"] = state;
  props["source"] = "blocked_rule";
  props["service_id"] = receipt->owner->serviceId;
  // An error uses its state as the reason too: "cleanup_failed" becomes an app_error with both
  // fields set to that text.
  if (error) props["reason"] = state;
  const nlohmann::json normalised = AppErrorMetadata::forEvent(name, props);
  try {
    const auto& owner = receipt->analyticsOwner;
    // The durable route passes on the owner, the state and the time, not the properties built
    // above. Other states go out as ordinary events, under the owner if there is one.
    if (owner && blockedOsDurableState(state)) {
      // Wall time is used because the fact needs a calendar moment, in milliseconds since the
      // epoch, not an interval.
      const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             scheduler().wallNow().time_since_epoch())
                             .count();
      spawn(blockedOsFactQuietly(TrialOfferAnalytics::appendNativeNoticeFactDurably(
                blockedOsFactId(), *owner, state, ms)),
            "blocked notice fact");
    } else if (owner) {
      spawn(blockedOsFactQuietly(
                TrialOfferAnalytics::recordEventForOwner(*owner, name, TelemetryProps(normalised))),
            "blocked notice fact");
    } else {
      spawn(
          blockedOsFactQuietly(TrialOfferAnalytics::recordEvent(name, TelemetryProps(normalised))),
          "blocked notice fact");
    }
  } catch (...) {
    // Facts are best effort.
  }
}

}  // namespace quelvo
