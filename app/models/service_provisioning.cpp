/*
 * Reads a provisioning record, fills its gaps with defaults, and works out the elapsed time and
 * the overdue state for a given moment. The reception time anchors this: the reported elapsed time
 * holds for that instant, and later time is added on top. It is written out with the record, so
 * one that is stored and read back goes on counting instead of starting afresh.
 */
#include "models/service_provisioning.h"

#include <nlohmann/json.hpp>

#include "foundation/saturating.h"
#include "foundation/scheduler.h"
#include "models/lenient_text.h"

namespace quelvo {
namespace {

using std::chrono::seconds;

// A number's integer part, or the text parsed as an integer; negative and unreadable give none.
std::optional<seconds> wholeSeconds(const RecordJson* value) {
  const auto n = record_json::truncatedInteger(value);
  if (!n || *n < 0) return std::nullopt;
  // A span longer than the clock counts (about 292 years) means nothing here either.
  if (*n > std::chrono::duration_cast<seconds>(std::chrono::system_clock::duration::max()).count())
    return std::nullopt;
  // Within both limits the value also fits the clock's finer duration, so elapsedAt can convert it
  // without overflow. Zero is valid.
  return seconds(*n);
}

std::optional<ServiceProvisioning::Time> time(const RecordJson* value) {
  const std::string t = record_json::text(value);
  if (t.empty()) return std::nullopt;
  const auto parsed = parseLenientDate(t);
  if (!parsed) return std::nullopt;
  return parsed->time;
}

}  // namespace

std::optional<ServiceProvisioning> ServiceProvisioning::fromJson(const RecordJson& value) {
  using record_json::member;
  if (!value.is_object()) return std::nullopt;
  ServiceProvisioning p;
  p.startedAt = time(member(value, "started_at"));
  p.elapsed = wholeSeconds(member(value, "elapsed_seconds"));
  // A record without a readable reception time is stamped with the current time, cut to whole
  // milliseconds.
  p.receivedAt =
      time(member(value, "received_at"))
          .value_or(std::chrono::floor<std::chrono::milliseconds>(scheduler().wallNow()));
  const RecordJson* etaKnown = member(value, "eta_known");
  if (etaKnown != nullptr && etaKnown->is_boolean() && !etaKnown->get<bool>()) {
    // An explicit false gives zero and ignores any eta_seconds; a missing eta_known does not, and
    // a missing estimate then takes the default.
    p.eta = seconds(0);
  } else {
    p.eta = wholeSeconds(member(value, "eta_seconds")).value_or(kProvisioningDefaultEta);
  }
  const auto overdueAfter = wholeSeconds(member(value, "overdue_after_seconds"));
  // Zero is replaced by the default too, since with a threshold of zero any known elapsed time
  // would be overdue at once.
  p.overdueAfter =
      overdueAfter && overdueAfter->count() > 0 ? *overdueAfter : kProvisioningDefaultOverdueAfter;
  p.overdue = record_json::trueOnly(member(value, "overdue"));
  p.siblingReadyAvailable = record_json::trueOnly(member(value, "sibling_ready_available"));
  if (const RecordJson* region = member(value, "sibling_region");
      region != nullptr && region->is_string()) {
    std::string trimmed = trimText(region->get<std::string>());
    if (!trimmed.empty()) p.siblingRegion = std::move(trimmed);
  }
  return p;
}

RecordJson ServiceProvisioning::toJson() const {
  RecordJson out = RecordJson::object();
  if (startedAt) out["started_at"] = isoUtcFine(*startedAt);
  if (elapsed) out["elapsed_seconds"] = elapsed->count();
  out["received_at"] = isoUtcFine(receivedAt);
  // eta_known is not written: an unknown estimate goes out as 0 and reads back as 0.
  out["eta_seconds"] = eta.count();
  out["overdue_after_seconds"] = overdueAfter.count();
  out["overdue"] = overdue;
  if (siblingReadyAvailable) out["sibling_ready_available"] = true;
  if (siblingRegion) out["sibling_region"] = *siblingRegion;
  return out;
}

std::optional<seconds> ServiceProvisioning::elapsedAt(Time moment) const {
  std::chrono::system_clock::duration base{};
  if (elapsed) {
    base = *elapsed;
  } else if (startedAt) {
    // A start later than the reception counts as zero elapsed, not as a negative span.
    base = std::max(saturatingSince(receivedAt, *startedAt),
                    std::chrono::system_clock::duration::zero());
  } else {
    return std::nullopt;
  }
  // A clock set back never lowers the value.
  const auto since = saturatingSince(moment, receivedAt);
  // With 30 seconds elapsed at reception, a moment 45 seconds later gives 75.
  if (since > std::chrono::system_clock::duration::zero()) base = saturatingAdd(base, since);
  if (base < std::chrono::system_clock::duration::zero()) base = {};
  return std::chrono::duration_cast<seconds>(base);
}

bool ServiceProvisioning::isOverdueAt(Time moment) const {
  // The reported flag holds for every moment. Otherwise reaching the threshold exactly is enough,
  // and an unknown elapsed time is not overdue.
  if (overdue) return true;
  const auto e = elapsedAt(moment);
  return e && *e >= overdueAfter;
}

}  // namespace quelvo
