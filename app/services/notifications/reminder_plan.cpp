/*
 * Turns one snapshot of the account into a sorted, limited list of reminders. buildReminderPlan
 * runs one PlanBuilder method per topic, and each appends candidates to a shared list without
 * asking whether their time has passed. finish then drops what is too early, moves reminders out
 * of the quiet hours, sorts and cuts, so it has to run last. Each topic numbers its reminders from
 * its own base, such as 41100 for checkout and 41300 for renewal, which keeps ids distinct within
 * a plan.
 */
#include "services/notifications/reminder_plan.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "foundation/json_util.h"
#include "foundation/saturating.h"

namespace quelvo {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using PlanArgs = std::map<std::string, std::string>;
using PlanList = std::vector<PlannedNotification>;
constexpr auto kPlanDay = hours(24);

// The step picks the text and is separate from the position in the table, so a sparser schedule
// can skip texts: normal checkout uses steps 1, 2 and 4.
struct PlanStep {
  seconds delay;
  int step;
};

// Days here are fixed spans of 24 hours, not calendar days. Reminders tied to a date use
// atLocalHourOnDayOf instead.
seconds planDays(int n) { return std::chrono::duration_cast<seconds>(kPlanDay * n); }

// A date the clock cannot hold (the readers leave it at the clock's end: "9999-12-31", the year
// 9174) names no day a reminder could be about, so it counts as no date at all.
std::optional<HeldTime> plannable(const std::optional<HeldTime>& t) {
  if (!t || atClockEnd(t->time)) return std::nullopt;
  return t;
}

// Gives texts like "Berlin · VPN #42", so two services in the same place can be told apart.
std::string planLocation(const std::string& location, const std::string& id) {
  return location + " \u00B7 VPN #" + id;
}

// Keeps a reference to the input, which must outlive the builder. finish moves entries out of the
// shared list, so it can be called only once per builder.
class PlanBuilder {
 public:
  explicit PlanBuilder(const ReminderInput& in) : in_(in), now_(HeldTime::local(in.now)) {}

  std::string t(const std::string& key, const PlanArgs& args = {}) const {
    // Without a translator the key itself becomes the text and the arguments are ignored.
    return in_.translate ? in_.translate(key, args) : key;
  }
  ReminderFrequency frequency() const { return in_.settings.frequency; }
  bool allows(ReminderCategory c) const { return in_.settings.allows(c); }
  void add(int64_t id, ReminderCategory c, HeldTime at, std::string title, std::string body,
           std::string payload, std::string serverKey) {
    out_.push_back(
        {id, c, at, std::move(title), std::move(body), std::move(payload), std::move(serverKey)});
  }

  void checkout();
  void billingIssue();
  void suspended();
  void trialEnding();
  void onboarding();
  void renewal();
  void reengagement();
  PlanList finish();

 private:
  template <class T>
  const T& pick(const T& frequent, const T& normal, const T& rare) const {
    switch (frequency()) {
      case ReminderFrequency::frequent:
        return frequent;
      case ReminderFrequency::rare:
        return rare;
      case ReminderFrequency::normal:
        break;
    }
    return normal;
  }
  HeldTime outsideQuietHours(const HeldTime& at) const;

  const ReminderInput& in_;
  HeldTime now_;
  PlanList out_;
};

void PlanBuilder::checkout() {
  const auto& pending = in_.pendingCheckout;
  if (!pending || !allows(ReminderCategory::checkout)) return;
  if (!plannable(pending->startedAt)) return;
  // Exactly 604800 seconds, seven days, still passes; one second more ends the checkout reminders.
  if (saturatingSince(in_.now, pending->startedAt.time) > kCheckoutReminderWindow) return;
  static const std::vector<PlanStep> frequent{
      {minutes(30), 1}, {hours(3), 2}, {planDays(1), 3}, {planDays(3), 4}};
  static const std::vector<PlanStep> normal{{hours(1), 1}, {planDays(1), 2}, {planDays(3), 4}};
  static const std::vector<PlanStep> rare{{planDays(1), 2}};
  const auto& steps = pick(frequent, normal, rare);
  const std::string price = tidyPrice(pending->price.value_or(""));
  for (size_t i = 0; i < steps.size(); ++i) {
    const PlanStep& s = steps[i];
    std::string title, body;
    // Only step 1 has a trial text. Later steps use the ordinary texts for trials too, and the
    // rare schedule, which starts at step 2, never shows the trial one.
    if (s.step == 1 && pending->freeTrial) {
      title = t("notif_checkout_trial_title");
      body = t("notif_checkout_trial_body");
    } else {
      const std::string stem = fmt::format("notif_checkout_s{}", s.step);
      title = t(stem + "_title");
      body = price.empty() ? t(stem + "_body") : t(stem + "_body_price", {{"price", price}});
    }
    // The delays of one hour, three hours and one day carry the server key. In the normal schedule
    // that covers the first two reminders, while the one after three days has an empty key.
    const bool serverSends = s.delay == hours(1) || s.delay == hours(3) || s.delay == planDays(1);
    add(41100 + static_cast<int64_t>(i), ReminderCategory::checkout,
        pending->startedAt.plus(s.delay), title, body, "catalog",
        serverSends ? "checkout_nudge" : "");
  }
}

void PlanBuilder::billingIssue() {
  if (!allows(ReminderCategory::renewal)) return;
  // Only the first affected service in input order gets reminders. The ids below depend on the
  // delay's position alone, so a second service would need a number range of its own.
  const auto it = std::find_if(in_.services.begin(), in_.services.end(),
                               [](const auto& s) { return !s.isGuest && s.hasBillingIssue(); });
  if (it == in_.services.end()) return;
  // Counts from when the issue was first noticed: for Monday 10:00 the normal schedule gives
  // Monday 12:00, Tuesday 10:00 and Thursday 10:00. With no usable time it counts from now.
  const HeldTime base = plannable(it->billingIssueSince).value_or(now_);
  static const std::vector<seconds> frequent{hours(1), planDays(1), planDays(2), planDays(3)};
  static const std::vector<seconds> normal{hours(2), planDays(1), planDays(3)};
  static const std::vector<seconds> rare{hours(2)};
  const auto& delays = pick(frequent, normal, rare);
  for (size_t i = 0; i < delays.size(); ++i) {
    add(41500 + static_cast<int64_t>(i), ReminderCategory::renewal, base.plus(delays[i]),
        t("notif_billing_issue_title"), t("notif_billing_issue_body", {{"location", it->location}}),
        "catalog", "billing_issue:" + it->id);
  }
}

void PlanBuilder::suspended() {
  if (!allows(ReminderCategory::renewal)) return;
  static const std::vector<int> frequent{5, 3, 1}, normal{3, 1}, rare{1};
  const auto& delays = pick(frequent, normal, rare);
  // The first three services in input order are covered, each with ten ids. The second one uses
  // 41710 for the announcement, 41711 onward for the countdown and 41718 for the last day.
  for (size_t b = 0; b < in_.suspended.size() && b < 3; ++b) {
    const auto& s = in_.suspended[b];
    const int64_t block = 41700 + 10 * static_cast<int64_t>(b);
    const std::string location = planLocation(s.location, s.id);
    const std::string payload = "service_renewal:" + s.id;
    if (s.isNew) {
      const std::string price = tidyPrice(s.price);
      // The 120 seconds lie beyond the 60-second lead that finish demands, so the announcement
      // isn't dropped as too early.
      add(block, ReminderCategory::renewal, now_.plus(seconds(120)), t("notif_suspended_title"),
          price.empty()
              ? t("notif_suspended_body", {{"location", location}})
              : t("notif_suspended_body_price", {{"location", location}, {"price", price}}),
          payload, "suspended_event");
    }
    const auto deletion = plannable(s.deletionDate);
    // Skips only the countdown; an announcement added above stays in the plan.
    if (!deletion) continue;
    const std::string date = reminderDateText(*deletion);
    for (size_t i = 0; i < delays.size(); ++i) {
      const int d = delays[i];
      // For a deletion on the 20th, a delay of 3 gives the 17th at 10:00. That reminder alone
      // carries a server key, and a delay of 1 switches to the "tomorrow" title.
      add(block + 1 + static_cast<int64_t>(i), ReminderCategory::renewal,
          atLocalHourOnDayOf(*deletion, 10, -d),
          d == 1 ? t("notif_suspended_delete_title_tomorrow")
                 : t("notif_suspended_delete_title", {{"days", std::to_string(d)}}),
          t("notif_suspended_delete_body", {{"location", location}, {"date", date}}), payload,
          d == 3 ? "deletion:" + s.id : "");
    }
    add(block + 8, ReminderCategory::renewal, atLocalHourOnDayOf(*deletion, 10),
        t("notif_suspended_delete_today_title"),
        t("notif_suspended_delete_today_body", {{"location", location}}), payload, "");
  }
}

void PlanBuilder::trialEnding() {
  if (!allows(ReminderCategory::renewal)) return;
  static const std::vector<int> frequent{3, 2, 1}, normal{2, 1}, rare{1};
  const auto& delays = pick(frequent, normal, rare);
  int64_t b = 0;
  for (const auto& s : in_.services) {
    if (b >= 2) break;
    const auto trialEnd = plannable(s.trialEnd);
    // Services without a usable trial end and guest services are passed over before b goes up, so
    // they don't use up one of the two places.
    if (!trialEnd || s.isGuest) continue;
    const std::string date = reminderDateText(*trialEnd);
    for (size_t i = 0; i < delays.size(); ++i) {
      const int d = delays[i];
      add(41600 + 10 * b + static_cast<int64_t>(i), ReminderCategory::renewal,
          atLocalHourOnDayOf(*trialEnd, 11, -d),
          d == 1 ? t("notif_trial_end_title_tomorrow")
                 : t("notif_trial_end_title", {{"days", std::to_string(d)}}),
          t("notif_trial_end_body", {{"date", date}}), "catalog", "trial_ending:" + s.id);
    }
    ++b;
  }
}

void PlanBuilder::onboarding() {
  // A pending checkout blocks onboarding by its mere presence, even if it is too old for checkout
  // reminders or that category is off.
  if (!allows(ReminderCategory::onboarding) || !in_.services.empty() || in_.everHadService ||
      in_.pendingCheckout) {
    return;
  }
  // Counts from registration, so steps already past are added and later dropped by finish. Ten
  // days after registration, the normal schedule has only its 14-day step left.
  const HeldTime base = plannable(in_.registeredAt).value_or(now_);
  static const std::vector<PlanStep> frequent{
      {hours(4), 1}, {planDays(1), 2}, {planDays(3), 3}, {planDays(7), 4}, {planDays(14), 5}};
  static const std::vector<PlanStep> normal{
      {planDays(1), 1}, {planDays(3), 2}, {planDays(7), 3}, {planDays(14), 5}};
  static const std::vector<PlanStep> rare{{planDays(3), 1}, {planDays(14), 5}};
  const auto& steps = pick(frequent, normal, rare);
  // Chooses between two families of texts, such as notif_onboarding_trial_s1_title and
  // notif_onboarding_plain_s1_title. The server key is the same for both.
  const std::string variant = in_.storeTrialAvailable ? "trial" : "plain";
  for (size_t i = 0; i < steps.size(); ++i) {
    const std::string stem = fmt::format("notif_onboarding_{}_s{}", variant, steps[i].step);
    add(41200 + static_cast<int64_t>(i), ReminderCategory::onboarding, base.plus(steps[i].delay),
        t(stem + "_title"), t(stem + "_body"), "catalog", "onboarding_trial");
  }
}

void PlanBuilder::renewal() {
  if (!allows(ReminderCategory::renewal)) return;
  std::vector<const ReminderService*> due;
  for (const auto& s : in_.services) {
    if (plannable(s.expiry) && !s.isGuest) due.push_back(&s);
  }
  // Reads the expiry without a test because the loop above let in only services that have one.
  // Sorting before the cut keeps the three earliest expiries, with ties in input order.
  std::stable_sort(due.begin(), due.end(),
                   [](const auto* a, const auto* b) { return a->expiry->time < b->expiry->time; });
  if (due.size() > 3) due.resize(3);
  static const std::vector<int> subendFrequent{30, 14, 7, 3, 1}, subendNormal{14, 7, 3, 1},
      subendRare{7, 1};
  static const std::vector<int> renewFrequent{14, 7, 3, 1}, renewNormal{7, 3, 1}, renewRare{3};
  for (size_t b = 0; b < due.size(); ++b) {
    const ReminderService& s = *due[b];
    const int64_t block = 41300 + 10 * static_cast<int64_t>(b);
    const HeldTime expiry = *s.expiry;
    const std::string location = planLocation(s.location, s.id);
    const std::string date = reminderDateText(expiry);
    const std::string plain = "service_renewal:" + s.id;
    // A service that renews itself gets one notice three days ahead, or none in the rare schedule.
    // The continue keeps it from the countdown and the expiry notices.
    if (s.autoRenew) {
      if (frequency() == ReminderFrequency::rare) continue;
      add(block, ReminderCategory::renewal, atLocalHourOnDayOf(expiry, 10, -3),
          t("notif_autorenew_title"),
          t("notif_autorenew_body", {{"date", date}, {"location", location}}), plain,
          "renewal_countdown");
      continue;
    }
    // An empty billing mode is neither of the two: it gets the renewal texts without the hint and
    // the plain payload. "manual" adds the hint and the ":autorenew" payload, and other modes use
    // the "subend" texts.
    const bool subend = !s.billingMode.empty() && s.billingMode != "manual";
    const bool manual = s.billingMode == "manual";
    const std::string w = subend ? "subend" : "renewal";
    const auto& delays = subend ? pick(subendFrequent, subendNormal, subendRare)
                                : pick(renewFrequent, renewNormal, renewRare);
    for (size_t i = 0; i < delays.size(); ++i) {
      const int d = delays[i];
      const PlanArgs args{{"days", std::to_string(d)}, {"date", date}, {"location", location}};
      std::string body = t(fmt::format("notif_{}_body{}", w, d == 1 ? "_tomorrow" : ""), args);
      if (manual) body += " " + t("notif_renewal_autorenew_hint");
      // The longest table has five delays and takes offsets 0 to 4, which leaves 7 and 8 free for
      // the two fixed notices below. A table longer than seven would run into them.
      add(block + static_cast<int64_t>(i), ReminderCategory::renewal,
          atLocalHourOnDayOf(expiry, 10, -d),
          t(fmt::format("notif_{}_title{}", w, d == 1 ? "_tomorrow" : ""), args), body,
          manual ? plain + ":autorenew" : plain, "renewal_countdown");
    }
    add(block + 7, ReminderCategory::renewal, atLocalHourOnDayOf(expiry, 10),
        t("notif_expires_today_title"),
        t(subend ? "notif_subend_today_body" : "notif_expires_today_body",
          {{"location", location}}),
        plain, "renewal_countdown");
    // The offset of 1 puts this notice at 10:00 on the day after the expiry.
    add(block + 8, ReminderCategory::renewal, atLocalHourOnDayOf(expiry, 10, 1),
        t("notif_expired_title"), t("notif_expired_body", {{"location", location}}), plain,
        "renewal_countdown");
  }
}

void PlanBuilder::reengagement() {
  if (!allows(ReminderCategory::reengagement) || in_.services.empty()) return;
  const auto connected = plannable(in_.lastConnectedAt);
  // Prefers the last connection, so connecting again pushes these reminders back. Registration and
  // then the current time serve only when no usable connection time exists.
  const HeldTime base = connected ? *connected : plannable(in_.registeredAt).value_or(now_);
  static const std::vector<PlanStep> frequent{
      {planDays(3), 1}, {planDays(7), 2}, {planDays(21), 3}};
  static const std::vector<PlanStep> normal{{planDays(7), 1}, {planDays(21), 3}};
  static const std::vector<PlanStep> rare{{planDays(21), 3}};
  const auto& steps = pick(frequent, normal, rare);
  for (size_t i = 0; i < steps.size(); ++i) {
    const std::string stem = fmt::format("notif_reengage_s{}", steps[i].step);
    // The delay chooses the day, and the hour is then set to 12. A connection at 22:00 on the 1st
    // gives noon on the 8th for seven days, ten hours short of the full delay.
    add(41400 + static_cast<int64_t>(i), ReminderCategory::reengagement,
        atLocalHourOnDayOf(base.plus(steps[i].delay), 12), t(stem + "_title"), t(stem + "_body"),
        "home", "");
  }
}

HeldTime PlanBuilder::outsideQuietHours(const HeldTime& at) const {
  const int start = in_.settings.quietStartHour, end = in_.settings.quietEndHour;
  // Equal hours mean no quiet time at all, not a whole quiet day.
  if (start == end) return at;
  const int h = heldHour(at);
  const bool wraps = start > end;
  // The start hour is quiet and the end hour is not. With 22 to 8, 23:00 moves to 8:00 the next
  // day and 06:00 to 8:00 the same day; with 13 to 15, 14:30 moves to 15:00.
  const bool inside = wraps ? (h >= start || h < end) : (h >= start && h < end);
  if (!inside) return at;
  return atLocalHourOnDayOf(at, end, wraps && h >= start ? 1 : 0);
}

PlanList PlanBuilder::finish() {
  const auto cutoff = in_.now + kReminderPlanLead;
  PlanList kept;
  for (auto& r : out_) {
    // A reminder exactly 60 seconds ahead is kept. Dropping the earlier ones first keeps quiet
    // hours from moving an outdated reminder into the future.
    if (r.fireTime.time < cutoff) continue;
    if (in_.settings.quietHours) {
      r.fireTime = outsideQuietHours(r.fireTime);
      if (r.fireTime.time < cutoff) continue;
    }
    kept.push_back(std::move(r));
  }
  // Sorts after the quiet-hours move, which can bring several reminders to the same time. Ties
  // keep the order in which the topics were added.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return a.fireTime.time < b.fireTime.time; });
  // The cut takes from the end of the sorted list, so the latest reminders go first.
  if (kept.size() > kReminderPlanMax) kept.resize(kReminderPlanMax);
  return kept;
}

}  // namespace

std::string PlannedNotification::toString() const {
  // The fire time is written in UTC: a reminder for 10:00 in a zone two hours ahead appears as
  // 08:00.
  return fmt::format("PlannedNotification({}, {}, {}, {})", id, reminderCategoryName(category),
                     isoUtc(fireTime.time), title);
}

std::string reminderDateText(const HeldTime& t) {
  const HeldDay d = heldDay(t);
  return fmt::format("{:02}.{:02}.{:04}", d.day, d.month, d.year);
}

std::vector<PlannedNotification> buildReminderPlan(const ReminderInput& input) {
  if (!input.settings.enabled) return {};
  PlanBuilder plan(input);
  // The order of these calls decides which of two reminders with the same time comes first, and so
  // which one survives the cut at the limit.
  plan.checkout();
  plan.billingIssue();
  plan.suspended();
  plan.trialEnding();
  plan.onboarding();
  plan.renewal();
  plan.reengagement();
  return plan.finish();
}

bool reminderServerOwns(const PlannedNotification& reminder, const std::set<std::string>& owned) {
  return reminderServerOwns(reminder.serverKey, reminder.category, owned);
}

}  // namespace quelvo
