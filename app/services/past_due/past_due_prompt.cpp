/*
 * Pairs services with their recurring subscriptions to build what the past-due sheet can offer.
 * entries() walks the services, keeps those isCandidate() accepts, asks _subscriptionOf() for the
 * subscription that names each one, and drops a service that has no match or no way to pay. Dates
 * and charge details are filled in last, then the list is sorted.
 */
#include "services/past_due/past_due_prompt.h"

#include <algorithm>

#include "foundation/json_util.h"
#include "models/lenient_text.h"

namespace quelvo {
namespace {

// An ISO date-time, then again with the first blank as "T"; a text without a zone is local.
std::optional<PastDueEntry::Time> pastDueAccessUntil(const std::string& raw) {
  std::string text = trimText(raw);
  if (text.empty()) return std::nullopt;
  if (auto parsed = parseLenientDate(text)) return parsed->time;
  if (const auto blank = text.find(' '); blank != std::string::npos) {
    text[blank] = 'T';
    if (auto parsed = parseLenientDate(text)) return parsed->time;
  }
  // Unreadable text counts as no date, so entries() falls back to the subscription's own.
  return std::nullopt;
}

}  // namespace

std::string PastDueEntry::renewalServiceId() const {
  // An id of 0 or below counts as unset. With no service either, the result is an empty string.
  if (subscription.renewalServiceId >= 1) return std::to_string(subscription.renewalServiceId);
  return service ? service->id : std::string();
}

bool PastDuePrompt::isCandidate(const ActiveService& service) {
  return service.billingIssue == "past_due" && !service.isGuest() && !service.isExternal() &&
         !service.isFree();
}

std::optional<RecurringSubscription> PastDuePrompt::_subscriptionOf(
    const ActiveService& service, const std::vector<RecurringSubscription>& subscriptions) {
  for (const auto& s : subscriptions) {
    if (s.status != "past_due" || s.managedBy != "gateway") continue;
    bool names = std::to_string(s.serviceId) == service.id ||
                 std::to_string(s.renewalServiceId) == service.id;
    // Ids are numbers here and text on the service, so they are compared as text: with serviceIds
    // {12, 40}, service "40" matches through this list.
    for (int64_t id : s.serviceIds) names = names || std::to_string(id) == service.id;
    if (names) return s;
  }
  return std::nullopt;
}

std::vector<PastDueEntry> PastDuePrompt::entries(
    const ActiveServiceList& services, const std::vector<RecurringSubscription>& subscriptions) {
  std::vector<PastDueEntry> out;
  for (const auto& service : services) {
    if (!service || !isCandidate(*service)) continue;
    auto subscription = _subscriptionOf(*service, subscriptions);
    if (!subscription) continue;
    PastDueEntry e{.service = service,
                   .subscription = *subscription,
                   .canRebind = subscription->needsPaymentConfirmation(),
                   .canPayOnce = subscription->canPayRenewal};
    if (!e.canRebind && !e.canPayOnce) continue;
    e.accessUntil = pastDueAccessUntil(service->accessUntil);
    if (!e.accessUntil) e.accessUntil = subscription->accessUntil;
    e.chargeNow = subscription->resubscribeChargeNow;
    e.chargeAt = subscription->resubscribeChargeAt;
    out.push_back(std::move(e));
  }
  // The stable sort keeps list order within each group: A and C payable once, B and D re-bindable,
  // listed A B C D, come out B D A C.
  std::stable_sort(out.begin(), out.end(), [](const PastDueEntry& a, const PastDueEntry& b) {
    return a.canRebind && !b.canRebind;
  });
  return out;
}

}  // namespace quelvo
