#include "models/recurring_subscription.h"

#include <glib.h>

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "localization/translations.h"

namespace quelvo {
namespace {

namespace rj = record_json;

// A JSON integer as it is; otherwise the text form parsed; 3.0 and 3.5 read 0.
int64_t integer(const RecordJson* value) {
  if (value != nullptr && value->is_number_float()) return 0;
  return rj::integerWithFallback(value).value_or(0);
}

int64_t integer(const RecordJson& object, const char* key) {
  return integer(rj::member(object, key));
}

double real(const RecordJson& object, const char* key) {
  const RecordJson* value = rj::member(object, key);
  if (!rj::given(value)) return 0;
  if (value->is_number()) return value->get<double>();
  const std::string text = rj::text(value);
  if (text.empty()) return 0;
  char* end = nullptr;
  const double d = g_ascii_strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(d)) return 0;
  return d;
}

std::string text(const RecordJson& object, const char* key, const char* fallback = "") {
  const RecordJson* value = rj::member(object, key);
  if (!rj::given(value)) return fallback;
  return rj::text(value);
}

bool flag(const RecordJson& object, const char* key) {
  return rj::trueOnly(rj::member(object, key));
}

std::optional<RecurringSubscription::Time> date(const RecordJson& object, const char* key) {
  const auto parsed = rj::date(rj::member(object, key));
  if (!parsed) return std::nullopt;
  return parsed->time;
}

SubscriptionSlots summed(std::vector<SubscriptionSlotSource> kept) {
  SubscriptionSlots out;
  for (const auto& s : kept) {
    out.quantity += s.quantity;
    out.available += s.free;
  }
  out.sources = std::move(kept);
  return out;
}

}  // namespace

RecurringSubscription RecurringSubscription::fromJson(const RecordJson& o) {
  RecurringSubscription s;
  s.id = integer(o, "id");
  s.provider = text(o, "provider");
  s.paymentMethod = text(o, "payment_method");
  s.status = text(o, "status");
  s.termMonths = integer(o, "term_months");
  s.quantity = integer(o, "quantity");
  s.pendingQuantity = integer(o, "pending_quantity");
  s.unitAmount = real(o, "unit_amount");
  s.totalAmount = real(o, "total_amount");
  s.currency = text(o, "currency", "USD");
  s.currentPeriodEnd = date(o, "current_period_end");
  s.cancelAtPeriodEnd = flag(o, "cancel_at_period_end");
  s.serviceId = integer(o, "service_id");
  s.usedSlots = integer(o, "used_slots");
  s.canResume = flag(o, "can_resume");
  s.canChangeQuantity = flag(o, "can_change_quantity");
  s.managedBy = text(o, "managed_by", "gateway");
  s.manageUrl = rj::textOrNone(rj::member(o, "manage_url"));
  if (const RecordJson* ids = rj::member(o, "service_ids"); ids != nullptr && ids->is_array()) {
    for (const auto& id : *ids) s.serviceIds.push_back(integer(&id));
  }
  s.canCancel = flag(o, "can_cancel");
  s.awaitingConfirmation = flag(o, "awaiting_confirmation");
  s.reference = text(o, "reference");
  s.freeSlots = integer(o, "free_slots");
  s.trialUntil = date(o, "trial_until");
  s.onTrial = flag(o, "on_trial");
  s.canPayRenewal = flag(o, "can_pay_renewal");
  s.renewalServiceId = integer(o, "renewal_service_id");
  s.vpnTier = text(o, "vpn_tier");
  s.resubscribeRequired = flag(o, "resubscribe_required");
  s.resubscribeState = text(o, "resubscribe_state");
  s.resubscribeChargeAt = date(o, "resubscribe_charge_at");
  s.resubscribeChargeNow = flag(o, "resubscribe_charge_now");
  s.accessUntil = date(o, "access_until");
  return s;
}

bool RecurringSubscription::isActive() const { return status == "active" || status == "past_due"; }

bool RecurringSubscription::isStoreManaged() const { return managedBy != "gateway"; }

bool RecurringSubscription::isEndedOrCanceled() const {
  return status == "ended" || status == "canceled" || status == "cancelled" || status == "expired";
}

int64_t RecurringSubscription::effectiveRenewalServiceId() const {
  if (renewalServiceId > 0) return renewalServiceId;
  if (serviceId > 0) return serviceId;
  if (!serviceIds.empty()) return serviceIds.front();
  return 0;
}

bool RecurringSubscription::canPayOrRenew() const {
  if (isStoreManaged() || effectiveRenewalServiceId() <= 0) return false;
  if (canPayRenewal) return true;
  if (isEndedOrCanceled()) return !canResume;
  return false;
}

bool RecurringSubscription::needsPaymentConfirmation() const {
  return resubscribeRequired && provider == "payssion" && !isStoreManaged() && isActive() &&
         (resubscribeState.empty() || resubscribeState == "needed" ||
          resubscribeState == "started");
}

SubscriptionSlotSource SubscriptionSlotSource::fromJson(const RecordJson& o) {
  SubscriptionSlotSource s;
  s.vpnTier = text(o, "vpn_tier");
  s.managedBy = text(o, "managed_by", "gateway");
  s.recurringId = integer(o, "recurring_id");
  s.quantity = integer(o, "quantity");
  s.free = integer(o, "free");
  return s;
}

std::string SubscriptionSlotSource::label() const {
  if (managedBy == "apple") return tr("slot_source_apple");
  if (managedBy == "google") return tr("slot_source_google");
  return tr("slot_source_gateway", {{"id", std::to_string(recurringId)}});
}

const SubscriptionSlots& SubscriptionSlots::empty() {
  static const SubscriptionSlots none{};
  return none;
}

SubscriptionSlots SubscriptionSlots::fromJson(const RecordJson& o) {
  SubscriptionSlots s;
  s.quantity = integer(o, "quantity");
  s.available = integer(o, "available");
  if (const RecordJson* sources = rj::member(o, "sources");
      sources != nullptr && sources->is_array()) {
    for (const auto& item : *sources) {
      if (item.is_object()) s.sources.push_back(SubscriptionSlotSource::fromJson(item));
    }
  }
  return s;
}

SubscriptionSlots SubscriptionSlots::forTier(const std::string& tier, bool serverFlag) const {
  if (sources.empty()) return tier == "shared" && !serverFlag ? empty() : *this;
  std::vector<SubscriptionSlotSource> kept;
  for (const auto& s : sources) {
    if ((tier == "shared") == (s.vpnTier == "shared")) kept.push_back(s);
  }
  if (kept.size() == sources.size()) return *this;
  return summed(std::move(kept));
}

SubscriptionSlots SubscriptionSlots::withoutStore() const {
  if (sources.empty()) return *this;
  std::vector<SubscriptionSlotSource> kept;
  for (const auto& s : sources) {
    if (s.managedBy != "apple" && s.managedBy != "google") kept.push_back(s);
  }
  if (kept.size() == sources.size()) return *this;
  return summed(std::move(kept));
}

std::optional<SubscriptionSlotSource> SubscriptionSlots::storeSource(
    const std::string& managedBy) const {
  for (const auto& s : sources) {
    if (s.managedBy == managedBy && s.quantity > 0) return s;
  }
  return std::nullopt;
}

std::vector<SubscriptionSlotSource> SubscriptionSlots::withFreeSlots() const {
  std::vector<SubscriptionSlotSource> out;
  for (const auto& s : sources) {
    if (s.free > 0) out.push_back(s);
  }
  return out;
}

std::string SubscriptionSlots::describeFreeSlots() const {
  std::string out;
  for (const auto& s : withFreeSlots()) {
    if (!out.empty()) out += "\n";
    out += tr("slot_source_free", {{"name", s.label()}, {"count", std::to_string(s.free)}});
  }
  return out;
}

}  // namespace quelvo
