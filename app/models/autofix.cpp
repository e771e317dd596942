/*
 * Maps the autofix enumerations to wire and log text and reads and writes the connection health
 * record with its nested last fix. Parsing trims the text, looks it up in a table and falls back
 * to a catch-all member, so a word this build does not know never fails the record. The wire
 * tables serve both directions, while the log names come from separate lists. ConnectionHealth
 * hands its last fix to AutofixLastFix, which may refuse it without costing the rest.
 */
#include "models/autofix.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "models/wire_name_table.h"

namespace quelvo {
namespace {

// The unknown member has no row on purpose: wireName supplies "unknown" as its fallback, and
// parsing that word back misses the table and lands on unknown again.
constexpr WireNameTable<AutofixStatus, 6> kStatuses{{
    {AutofixStatus::running, "running"},
    {AutofixStatus::ready, "ready"},
    {AutofixStatus::applying, "applying"},
    {AutofixStatus::applied, "applied"},
    {AutofixStatus::failed, "failed"},
    {AutofixStatus::noSolution, "no_solution"},
}};
// Here the catch-all, none, does have a row, so it is found directly; the fallbacks also give
// none.
constexpr WireNameTable<AutofixKind, 9> kKinds{{
    {AutofixKind::protocol, "protocol"},
    {AutofixKind::changeIp, "change_ip"},
    {AutofixKind::changeLocation, "change_location"},
    {AutofixKind::redeploy, "redeploy"},
    {AutofixKind::splitExisting, "split_existing"},
    {AutofixKind::splitBuy, "split_buy"},
    {AutofixKind::splitTrial, "split_trial"},
    {AutofixKind::device, "device"},
    {AutofixKind::none, "none"},
}};
constexpr WireNameTable<ConnectionHealthReason, 4> kReasons{{
    {ConnectionHealthReason::tunnelDead, "tunnel_dead"},
    {ConnectionHealthReason::connectFailed, "connect_failed"},
    {ConnectionHealthReason::closedFromRu, "closed_from_ru"},
    {ConnectionHealthReason::kestrixRefused, "kestrix_refused"},
}};

// These names carry no enumerator beside them and follow the declaration order of the enum,
// catch-all included. A member added to the enum needs its name at the same position here, and
// likewise in the two lists below.
constexpr MemberNames<7> kStatusMembers{"running", "ready",      "applying", "applied",
                                        "failed",  "noSolution", "unknown"};
constexpr MemberNames<9> kKindMembers{"protocol",   "changeIp",      "changeLocation",
                                      "redeploy",   "splitExisting", "splitBuy",
                                      "splitTrial", "device",        "none"};
constexpr MemberNames<5> kReasonMembers{"tunnelDead", "connectFailed", "closedFromRu",
                                        "kestrixRefused", "unknown"};

}  // namespace

std::string_view wireName(AutofixStatus status) {
  return wireNameIn(kStatuses, status).value_or("unknown");
}
std::string_view wireName(AutofixKind kind) { return wireNameIn(kKinds, kind).value_or("none"); }
std::string_view wireName(ConnectionHealthReason reason) {
  return wireNameIn(kReasons, reason).value_or("unknown");
}
AutofixStatus parseAutofixStatus(std::string_view text) {
  return wireMemberIn(kStatuses, text).value_or(AutofixStatus::unknown);
}
AutofixKind parseAutofixKind(std::string_view text) {
  return wireMemberIn(kKinds, text).value_or(AutofixKind::none);
}
ConnectionHealthReason parseConnectionHealthReason(std::string_view text) {
  return wireMemberIn(kReasons, text).value_or(ConnectionHealthReason::unknown);
}
std::string logName(AutofixStatus status) {
  return memberText("AutofixStatus", kStatusMembers, status, "unknown");
}
std::string logName(AutofixKind kind) {
  return memberText("AutofixKind", kKindMembers, kind, "unknown");
}
std::string logName(ConnectionHealthReason reason) {
  return memberText("ConnectionHealthReason", kReasonMembers, reason, "unknown");
}
// The route ordering in AutofixState relies on this test, so a new split kind has to be added here
// to be ranked with the others.
bool isSplitKind(AutofixKind kind) {
  return kind == AutofixKind::splitExisting || kind == AutofixKind::splitBuy ||
         kind == AutofixKind::splitTrial;
}

std::optional<AutofixLastFix> AutofixLastFix::fromJson(const RecordJson& value) {
  using record_json::member;
  if (!value.is_object()) return std::nullopt;
  AutofixLastFix fix;
  fix.fixId = record_json::trimmed(member(value, "fix_id"));
  // The id is the one required member; an unrecognised status or kind still gives a record,
  // holding the catch-all.
  if (fix.fixId.empty()) return std::nullopt;
  fix.status = parseAutofixStatus(record_json::trimmed(member(value, "status")));
  fix.kind = parseAutofixKind(record_json::trimmed(member(value, "kind")));
  fix.at = record_json::time(member(value, "at"));
  return fix;
}

RecordJson AutofixLastFix::toJson() const {
  RecordJson out = RecordJson::object();
  out["fix_id"] = fixId;
  out["status"] = wireName(status);
  out["kind"] = wireName(kind);
  // An unknown time is left out rather than written as null.
  if (at) out["at"] = isoUtc(*at);
  return out;
}

std::optional<ConnectionHealth> ConnectionHealth::fromJson(const RecordJson& value) {
  using record_json::member;
  if (!value.is_object()) return std::nullopt;
  ConnectionHealth health;
  health.needsFix = record_json::trueOnly(member(value, "needs_fix"));
  health.reason = parseConnectionHealthReason(record_json::trimmed(member(value, "reason")));
  // A count that cannot be read as an integer becomes 0 and does not reject the record.
  health.failures = record_json::truncatedInteger(member(value, "failures")).value_or(0);
  health.lastFailureAt = record_json::time(member(value, "last_failure_at"));
  // A last fix that is not an object or has a blank id leaves lastFix empty, and the health
  // verdict is still returned.
  if (const RecordJson* fix = member(value, "last_fix"))
    health.lastFix = AutofixLastFix::fromJson(*fix);
  return health;
}

RecordJson ConnectionHealth::toJson() const {
  RecordJson out = RecordJson::object();
  out["needs_fix"] = needsFix;
  // Unlike the status of a last fix, an unknown reason is not written at all. The reader gives
  // unknown for a missing key, so the value survives the round trip.
  if (reason != ConnectionHealthReason::unknown) out["reason"] = wireName(reason);
  out["failures"] = failures;
  if (lastFailureAt) out["last_failure_at"] = isoUtc(*lastFailureAt);
  if (lastFix) out["last_fix"] = lastFix->toJson();
  return out;
}

}  // namespace quelvo
