/*
 * Finds the row for a template key or an announcement slug in a fixed table and turns its goals
 * into buttons, in the order of the row. A template key must match as a whole, while a slug may
 * carry a tail after a dash. Both lookups build the offer through noticeOfferMade, which asks
 * noticeOfferButton for each goal. A service id reaches only renewal buttons, and announcements
 * pass none.
 */
#include "services/notifications/notice_offer.h"

#include <glib.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/regex.h"
#include "services/notifications/notice_target.h"
#include "services/notifications/notice_text.h"

namespace quelvo {
namespace {

using NoticeOfferGoals = std::vector<NoticeOfferGoal>;

// The key is compared with noticeNormal's result, so it must be written in lower case and without
// blanks at the ends.
struct NoticeOfferRow {
  const char* key;
  NoticeOfferGoals goals;
};

const std::vector<NoticeOfferRow>& noticeOfferTemplates() {
  using G = NoticeOfferGoal;
  // Built on the first call and never freed, so the returned reference stays valid even while
  // statics are destroyed at exit.
  static const auto* rows = new std::vector<NoticeOfferRow>{
      {"nopay_expiring_60s", {G::testTrial, G::testShared}},
      {"nopay_expired_bg", {G::testTrial, G::testShared}},
      {"nopay_expiring_60s_bonus", {G::testTrial}},
      {"nopay_expired_bg_bonus", {G::testTrial}},
      {"nopay_checkout_rescue", {G::testTrial, G::testShared}},
      {"free_upsell_nudge", {G::trial, G::shared}},
      {"zero_service_nudge", {G::free, G::trial, G::shared}},
      {"trial_reminder", {G::free}},
      {"onboarding_day3", {G::free}},
      {"onboarding_day7", {G::free}},
      {"onboarding_day14", {G::free}},
      {"zero_service_free_primetime", {G::free}},
      {"nopay_guest_free_plan", {G::free}},
      {"trial_ended_unpaid", {G::plans}},
      {"conversion_trial_return", {G::plans}},
      {"conversion_recovery_continue", {G::plans}},
      {"service_canceled", {G::plans}},
      {"winback_deleted", {G::plans}},
      {"conversion_trial_continue", {G::renewal}},
      {"conversion_manual_week", {G::renewal}},
      {"conversion_renewal_off_3d", {G::renewal}},
      {"conversion_renewal_off_today", {G::renewal}},
      {"subscription_winback", {G::renewal}},
      {"conversion_trial_expiry", {G::renewal}},
      {"first_hour_trial", {G::trial}},
      {"first_hour_trial_intl", {G::trial}},
      {"renewal_due_today", {G::renewal}},
  };
  return *rows;
}

// These keys are prefixes and the first match wins: a longer key that extends another by "-" must
// stand before it.
const std::vector<NoticeOfferRow>& noticeOfferSlugs() {
  using G = NoticeOfferGoal;
  static const auto* rows = new std::vector<NoticeOfferRow>{
      {"nopay-checkout-rescue", {G::testTrial, G::testShared}},
      {"first-hour-trial-web", {G::trial}},
      {"vpn-restore-suspended", {G::renewal}},
  };
  return *rows;
}

NoticeOffer noticeOfferMade(std::string templateKey, const NoticeOfferGoals& goals,
                            const std::optional<std::string>& serviceId) {
  NoticeOffer offer{.templateKey = std::move(templateKey)};
  for (NoticeOfferGoal g : goals) offer.buttons.push_back(noticeOfferButton(g, serviceId));
  return offer;
}

}  // namespace

// The test goals open the same entry and use the same label as their plain counterparts; the
// button still carries the goal that was asked for, so the two can be told apart.
NoticeOfferButton noticeOfferButton(NoticeOfferGoal goal,
                                    const std::optional<std::string>& serviceId) {
  using G = NoticeOfferGoal;
  switch (goal) {
    case G::testTrial:
    case G::trial:
      return {goal, "notice_action_trial", noticePlansEntry(PurchaseTab::personal, true)};
    case G::testShared:
    case G::shared:
      return {goal, "notice_action_shared", noticePlansEntry(PurchaseTab::shared)};
    case G::free:
      return {goal, "notice_action_free", noticePlansEntry(PurchaseTab::free)};
    case G::plans:
      return {goal, "notice_action_plans", noticePlansEntry(PurchaseTab::personal)};
    case G::renewal: {
      static const Regex serviceIdShape = Regex::compile("^[1-9][0-9]{0,18}$").value();
      PurchaseEntry entry = noticePlansEntry(PurchaseTab::personal);
      entry.renew = true;
      // An id of another shape is dropped but the button stays: "1042" is kept, while "0" or
      // "1042x" opens the renewal entry without a service.
      if (serviceId && serviceIdShape.matches(*serviceId)) entry.service = *serviceId;
      return {goal, "notice_action_renew", entry};
    }
  }
  // Reached only by a value that no case names; it gets the plans button.
  return {G::plans, "notice_action_plans", noticePlansEntry(PurchaseTab::personal)};
}

std::optional<NoticeOffer> noticeOfferFor(const std::optional<std::string>& key,
                                          const std::optional<std::string>& serviceId) {
  // An absent key is treated like an empty one. " Trial_Reminder " becomes "trial_reminder" and
  // gets the single free button.
  const std::string k = noticeNormal(key.value_or(""));
  if (k.empty()) return std::nullopt;
  for (const auto& row : noticeOfferTemplates()) {
    if (k == row.key) return noticeOfferMade(k, row.goals, serviceId);
  }
  return std::nullopt;
}

std::optional<NoticeOffer> noticeOfferForAnnouncement(const std::string& slug) {
  const std::string s = noticeNormal(slug);
  if (s.empty()) return std::nullopt;
  for (const auto& row : noticeOfferSlugs()) {
    const std::string_view prefix = row.key;
    // "first-hour-trial-web-eu" matches "first-hour-trial-web", but "first-hour-trial-website"
    // does not, since "s" follows the prefix. The size check keeps the index inside the text.
    if (s == prefix ||
        (s.size() > prefix.size() && s.rfind(prefix, 0) == 0 && s[prefix.size()] == '-')) {
      // The offer keeps the whole slug and not the matched prefix, so announcements that share a
      // row remain distinct.
      return noticeOfferMade("announcement:" + s, row.goals, std::nullopt);
    }
  }
  return std::nullopt;
}

}  // namespace quelvo
