/*
 * Parses share records in both directions and answers which speed limit applies to a service. The
 * fromJson methods rest on the share_json readers for single values and on the templates at the
 * top for lists, so a bad element is skipped or defaulted rather than failing the record. Incoming
 * and outgoing shares use different limit types but the same per-service list, and an absent list
 * means something else than an empty one when a limit is looked up.
 */
#include "models/service_share.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "models/lenient_text.h"

namespace quelvo {
namespace {

// None means the value was no list; a list without usable elements gives an empty but present
// result. The speedLimitFor methods depend on that difference: only without a list do they use the
// grant-wide limit.
template <class Limit, class Parse>
std::optional<PerServiceLimits<Limit>> perService(const nlohmann::json* value, Parse parse) {
  if (value == nullptr || !value->is_array()) return std::nullopt;
  PerServiceLimits<Limit> out;
  for (const nlohmann::json& element : *value) {
    if (!element.is_object()) continue;
    const std::string id = share_json::text(jsonMember(element, "service_id"));
    if (id.empty()) continue;
    const nlohmann::json* nested = jsonMember(element, "speed_limit");
    // The limit may sit under "speed_limit" or be spelled out in the element itself, in which case
    // the whole element is parsed.
    std::optional<Limit> limit = parse(nested ? *nested : element);
    // An unreadable limit is dropped here, so it does not erase an earlier good one for the same
    // id.
    if (!limit) continue;
    // A repeated id overwrites in place and keeps its first position: a=10, b=20, a=30 ends as
    // a=30, b=20.
    bool replaced = false;
    for (auto& [key, existing] : out) {
      if (key != id) continue;
      existing = *limit;
      replaced = true;
    }
    if (!replaced) out.emplace_back(id, *limit);
  }
  return out;
}

// Record::fromJson is called with objects only. Skipped elements leave no gap, so positions may
// differ from those in the JSON.
template <class Record>
std::vector<Record> recordList(const nlohmann::json* value) {
  std::vector<Record> out;
  if (value == nullptr || !value->is_array()) return out;
  for (const nlohmann::json& element : *value) {
    if (element.is_object()) out.push_back(Record::fromJson(element));
  }
  return out;
}

// The grant's id, scope and service, which an outgoing share and a pending invite both carry.
template <class Record>
void readShareTarget(Record& record, const nlohmann::json& object) {
  // Fields are matched by member name, so both record types must keep these names alike.
  record.id = share_json::integer(jsonMember(object, "id"));
  record.scope = parseShareScope(jsonMember(object, "scope"));
  record.serviceId = share_json::optionalText(jsonMember(object, "service_id"));
  record.serviceLocation = share_json::optionalText(jsonMember(object, "service_location"));
}

// The pointer refers into the given list and is valid only while that list lives unchanged; null
// means no entry.
template <class Limit>
const Limit* perServiceEntry(const PerServiceLimits<Limit>& limits, const std::string& id) {
  for (const auto& [key, limit] : limits) {
    if (key == id) return &limit;
  }
  return nullptr;
}

}  // namespace

ShareScope parseShareScope(const nlohmann::json* value) {
  if (value != nullptr && normalisedName(jsonTextForm(*value)) == "account")
    return ShareScope::account;
  return ShareScope::service;
}

std::string_view shareScopeName(ShareScope scope) {
  return scope == ShareScope::account ? "account" : "service";
}

namespace share_json {

// A number 7.9 gives 7 and the text "42" gives 42. Booleans, objects and lists give 0, so callers
// cannot tell a real 0 from an unreadable value.
int64_t integer(const nlohmann::json* value) {
  if (value == nullptr) return 0;
  if (value->is_number()) return jsonTruncated(*value).value_or(0);
  if (value->is_string()) return jsonInteger(*value).value_or(0);
  return 0;
}

std::string text(const nlohmann::json* value) {
  return value == nullptr || value->is_null() ? std::string() : jsonTextForm(*value);
}

std::optional<std::string> optionalText(const nlohmann::json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  return jsonTextForm(*value);
}

std::optional<std::chrono::system_clock::time_point> date(const nlohmann::json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  // Trimming comes first so that the blank looked for below lies inside the text and not at its
  // edge.
  const std::string trimmed = trimText(jsonTextForm(*value));
  if (trimmed.empty()) return std::nullopt;
  if (auto parsed = parseLenientDate(trimmed)) return parsed->time;
  std::string again = trimmed;
  // Only the first blank becomes "T", and only after the text failed as it stood; a later blank
  // stays.
  if (const auto blank = again.find(' '); blank != std::string::npos) {
    again[blank] = 'T';
    if (auto parsed = parseLenientDate(again)) return parsed->time;
  }
  return std::nullopt;
}

}  // namespace share_json

SharedServiceSummary SharedServiceSummary::fromJson(const nlohmann::json& object) {
  SharedServiceSummary summary;
  summary.id = share_json::text(jsonMember(object, "id"));
  summary.location = share_json::text(jsonMember(object, "location"));
  if (const nlohmann::json* protocols = jsonMember(object, "protocols");
      protocols && protocols->is_array()) {
    // Elements are not filtered by type; each is kept in its text form.
    for (const nlohmann::json& p : *protocols) summary.protocols.push_back(jsonTextForm(p));
  }
  return summary;
}

std::vector<SharedServiceSummary> sharedServiceSummaries(const nlohmann::json* value) {
  return recordList<SharedServiceSummary>(value);
}

IncomingShare IncomingShare::fromJson(const nlohmann::json& object) {
  IncomingShare share;
  share.id = share_json::integer(jsonMember(object, "id"));
  share.scope = parseShareScope(jsonMember(object, "scope"));
  share.ownerEmailMasked = share_json::text(jsonMember(object, "owner_email_masked"));
  share.services = sharedServiceSummaries(jsonMember(object, "services"));
  if (const nlohmann::json* limit = jsonMember(object, "speed_limit"))
    share.speedLimit = SpeedLimitValue::tryParse(*limit);
  share.speedLimits = perService<SpeedLimitValue>(
      jsonMember(object, "speed_limits"),
      [](const nlohmann::json& v) { return SpeedLimitValue::tryParse(v); });
  return share;
}

// Once a list is present, a service missing from it has no known limit here, even if a grant-wide
// one was sent.
std::optional<SpeedLimitValue> IncomingShare::speedLimitFor(const std::string& serviceId) const {
  if (!speedLimits) return speedLimit;
  if (const SpeedLimitValue* entry = perServiceEntry(*speedLimits, serviceId)) return *entry;
  return std::nullopt;
}

OutgoingShare OutgoingShare::fromJson(const nlohmann::json& object) {
  OutgoingShare share;
  readShareTarget(share, object);
  share.granteeEmailMasked = share_json::text(jsonMember(object, "grantee_email_masked"));
  share.lastUsedAt = share_json::date(jsonMember(object, "last_used_at"));
  if (const nlohmann::json* limit = jsonMember(object, "speed_limit"))
    share.speedLimit = SpeedLimit::tryParse(*limit);
  share.speedLimits =
      perService<SpeedLimit>(jsonMember(object, "speed_limits"),
                             [](const nlohmann::json& v) { return SpeedLimit::tryParse(v); });
  return share;
}

// Differs from the incoming side: a service missing from a present list counts as unlimited, not
// as unknown. Since perService never stores an empty id, an absent serviceId finds no entry and is
// unlimited too.
std::optional<SpeedLimit> OutgoingShare::speedLimitFor(
    const std::optional<std::string>& serviceId) const {
  if (!speedLimits) return speedLimit;
  if (const SpeedLimit* entry = perServiceEntry(*speedLimits, serviceId.value_or("")))
    return *entry;
  return kUnlimitedSpeedLimit;
}

PendingShareInvite PendingShareInvite::fromJson(const nlohmann::json& object) {
  PendingShareInvite invite;
  readShareTarget(invite, object);
  invite.invitedEmailMasked = share_json::optionalText(jsonMember(object, "invited_email_masked"));
  invite.expiresAt = share_json::date(jsonMember(object, "expires_at"));
  return invite;
}

OutgoingShares OutgoingShares::fromJson(const nlohmann::json& object) {
  OutgoingShares out;
  out.shares = recordList<OutgoingShare>(jsonMember(object, "shares"));
  out.invites = recordList<PendingShareInvite>(jsonMember(object, "invites"));
  // Integral text or an integer only: 7.0 is no count.
  if (const nlohmann::json* max = jsonMember(object, "max");
      max && (max->is_number_integer() || max->is_number_unsigned() || max->is_string()))
    out.max = jsonInteger(*max);
  return out;
}

const OutgoingShares& OutgoingShares::empty() {
  // Created once on first use and never deleted, so the reference stays valid even while other
  // statics are destroyed at exit.
  static const auto* none = new OutgoingShares();
  return *none;
}

ShareRevokeResult ShareRevokeResult::fromJson(const nlohmann::json& object) {
  const nlohmann::json* rekey = jsonMember(object, "rekey_recommended");
  // Only a JSON true counts; 1 or "true" give false. The type test must precede get<bool>(), which
  // throws for other types.
  return {rekey && rekey->is_boolean() && rekey->get<bool>()};
}

SharePreview SharePreview::fromJson(const nlohmann::json& object) {
  SharePreview preview;
  preview.scope = parseShareScope(jsonMember(object, "scope"));
  preview.ownerEmailMasked = share_json::text(jsonMember(object, "owner_email_masked"));
  preview.services = sharedServiceSummaries(jsonMember(object, "services"));
  return preview;
}

ShareClaimResult ShareClaimResult::fromJson(const nlohmann::json& object) {
  ShareClaimResult claim;
  const nlohmann::json* id = jsonMember(object, "share_id");
  // "id" is used only when "share_id" is absent or null. A present but unreadable "share_id" gives
  // 0 without trying "id".
  if (id == nullptr || id->is_null()) id = jsonMember(object, "id");
  claim.shareId = share_json::integer(id);
  claim.scope = parseShareScope(jsonMember(object, "scope"));
  if (const nlohmann::json* ids = jsonMember(object, "service_ids"); ids && ids->is_array()) {
    for (const nlohmann::json& v : *ids) claim.serviceIds.push_back(jsonTextForm(v));
  }
  return claim;
}

}  // namespace quelvo
