/*
 * Feeds buildReminderPlan hand-made inputs and checks the ids, times, texts and payloads of the
 * reminders it returns. A fixed now and a translate function that echoes its key and arguments
 * make the results exact without real translations. The fixture pins the local zone to UTC; the
 * ReminderPlanZones tests set their own zone, because the 10:00 reminders follow the local clock.
 * The hundreds of an id tell the kinds apart, for example 411xx for a checkout, 413xx for a
 * renewal and 417xx for a suspended service.
 */
#include "services/notifications/reminder_plan.h"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/held_time.h"
#include "foundation/json_util.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

// Dereferences the parsed date unchecked, so the text must be one that parseLenientDate can read.
HeldTime at(const char* text) { return HeldTime::fromDate(*parseLenientDate(text)); }
std::string utc(const HeldTime& t) { return isoUtc(t.time); }

ReminderInput baseInput(const char* now) {
  ReminderInput in;
  in.now = at(now).time;
  // The map hands out its arguments sorted by name, which is why the expected texts list date
  // before days before location, whatever order the planner adds them in.
  in.translate = [](const std::string& key, const std::map<std::string, std::string>& args) {
    std::string out = key;
    for (const auto& [k, v] : args) out += "|" + k + "=" + v;
    return out;
  };
  return in;
}

ReminderService service(const std::string& id, const char* expiry) {
  ReminderService s;
  s.id = id;
  s.location = "Berlin";
  s.expiry = at(expiry);
  return s;
}

// Points into the given plan, or is null when the id is absent. The plan has to outlive the
// pointer; a temporary plan will do only within the same full expression.
const PlannedNotification* withId(const std::vector<PlannedNotification>& plan, int64_t id) {
  for (const auto& p : plan)
    if (p.id == id) return &p;
  return nullptr;
}

class ReminderPlanTest : public ::testing::Test {
 protected:
  ScopedLocalTimeZone zone{std::string("UTC")};
};

TEST_F(ReminderPlanTest, DisabledSettingsPlanNothing) {
  auto in = baseInput("2026-03-01T12:00:00");
  in.services = {service("5", "2026-03-09T12:00:00")};
  in.settings.enabled = false;
  EXPECT_TRUE(buildReminderPlan(in).empty());
}

TEST_F(ReminderPlanTest, AManualServiceGetsTheCountdownWithTheAutomaticRenewalHint) {
  auto in = baseInput("2026-03-01T12:00:00");
  auto s = service("5", "2026-03-09T12:00:00");
  s.billingMode = "manual";
  in.services = {s};
  const auto plan = buildReminderPlan(in);
  EXPECT_EQ(std::count_if(plan.begin(), plan.end(),
                          [](const auto& p) { return p.category == ReminderCategory::renewal; }),
            5);
  // The steps lie 7, 3 and 1 calendar days before 9 March, each at 10:00 and not at the 12:00 of
  // the expiry. These three carry the hint and the autorenew payload; the two for the end day and
  // the day after do not.
  const std::vector<std::pair<int64_t, const char*>> countdown = {
      {41300, "2026-03-02T10:00:00.000Z"},
      {41301, "2026-03-06T10:00:00.000Z"},
      {41302, "2026-03-08T10:00:00.000Z"}};
  for (const auto& [id, when] : countdown) {
    const auto* p = withId(plan, id);
    ASSERT_NE(p, nullptr) << id;
    EXPECT_EQ(utc(p->fireTime), when);
    EXPECT_EQ(p->payload, "service_renewal:5:autorenew");
    EXPECT_TRUE(p->body.ends_with(" notif_renewal_autorenew_hint")) << p->body;
    EXPECT_EQ(p->serverKey, "renewal_countdown");
  }
  EXPECT_EQ(withId(plan, 41302)->title,
            "notif_renewal_title_tomorrow|date=09.03.2026|days=1|"
            "location=Berlin \u00B7 VPN #5");
  EXPECT_EQ(withId(plan, 41307)->payload, "service_renewal:5");
  EXPECT_EQ(withId(plan, 41308)->payload, "service_renewal:5");
  EXPECT_EQ(utc(withId(plan, 41308)->fireTime), "2026-03-10T10:00:00.000Z");
}

TEST_F(ReminderPlanTest, QuietHoursMoveLateAndEarlyRemindersToTheirEnd) {
  struct Case {
    const char* start;
    const char* fires;
  };
  // The first nudge is due one hour after the start. 22:40 gives 23:40, which moves to 09:00 the
  // next day; 02:10 gives 03:10, which moves to 09:00 the same day; 20:59 gives 21:59, one minute
  // before the quiet hours, and stays.
  for (const Case& c : {Case{"2026-03-01T22:40:00", "2026-03-02T09:00:00.000Z"},
                        Case{"2026-03-02T02:10:00", "2026-03-02T09:00:00.000Z"},
                        Case{"2026-03-01T20:59:00", "2026-03-01T21:59:00.000Z"}}) {
    auto in = baseInput("2026-03-01T20:00:00");
    in.settings.quietStartHour = 22;
    in.settings.quietEndHour = 9;
    in.pendingCheckout = PendingCheckout{at(c.start), std::nullopt, false};
    const auto plan = buildReminderPlan(in);
    const auto* first = withId(plan, 41100);
    ASSERT_NE(first, nullptr) << c.start;
    EXPECT_EQ(utc(first->fireTime), c.fires) << c.start;
    EXPECT_EQ(first->serverKey, "checkout_nudge");
  }
}

TEST_F(ReminderPlanTest, TheCutOffKeepsExactlyOneMinuteAheadAndOldCheckoutsPlanNothing) {
  auto in = baseInput("2026-03-01T12:00:00");
  in.settings.quietHours = false;
  // 11:01 plus one hour is 12:01, exactly 60 seconds after now, and is kept. One second earlier
  // leaves 59 seconds, and the step is dropped instead of being shown late.
  in.pendingCheckout = PendingCheckout{at("2026-03-01T11:01:00"), std::string("9.99 USD"), false};
  auto plan = buildReminderPlan(in);
  ASSERT_NE(withId(plan, 41100), nullptr) << "due at exactly now + 60 s";
  EXPECT_EQ(withId(plan, 41100)->body, "notif_checkout_s1_body_price|price=9.99 USD");
  in.pendingCheckout->startedAt = at("2026-03-01T11:00:59");
  plan = buildReminderPlan(in);
  EXPECT_EQ(withId(plan, 41100), nullptr);

  in.pendingCheckout = PendingCheckout{at("2026-02-22T11:59:59"), std::nullopt, false};
  in.settings.frequency = ReminderFrequency::frequent;
  // This is 1 March 12:00 again, so the checkout is seven days and one second old. Nothing is
  // planned even at the frequent setting.
  in.now = at("2026-02-22T12:00:00").time + 7 * 24h;
  EXPECT_TRUE(buildReminderPlan(in).empty());
}

TEST_F(ReminderPlanTest, AFreeTrialCheckoutUsesTheTrialTextsOnlyForItsFirstStep) {
  auto in = baseInput("2026-03-01T12:00:00");
  in.settings.quietHours = false;
  in.pendingCheckout = PendingCheckout{at("2026-03-01T12:00:00"), std::nullopt, true};
  const auto plan = buildReminderPlan(in);
  ASSERT_EQ(plan.size(), 3u);
  // The plan is ordered by time, so the indexes follow the checkout steps.
  EXPECT_EQ(plan[0].title, "notif_checkout_trial_title");
  EXPECT_EQ(plan[1].title, "notif_checkout_s2_title");
  EXPECT_EQ(plan[1].body, "notif_checkout_s2_body");
  EXPECT_EQ(plan[2].serverKey, "") << "the 3-day step is the client's own";
}

TEST_F(ReminderPlanTest, OnlyTheThreeEarliestExpiriesAndTheFirst32RemindersArePlanned) {
  auto in = baseInput("2026-03-01T12:00:00");
  // By expiry the order is 2, 4, 1, 3, so service 3 is left out. Each service takes a block of ten
  // ids in that order: service 1 is third and its end-day reminder is 41300 + 20 + 7 = 41327.
  // Blocks numbered by input position would give service 4 the id 41337.
  in.services = {service("1", "2026-04-20T12:00:00"), service("2", "2026-04-10T12:00:00"),
                 service("3", "2026-04-30T12:00:00"), service("4", "2026-04-15T12:00:00")};
  auto plan = buildReminderPlan(in);
  for (const auto& p : plan) {
    if (p.category == ReminderCategory::renewal) {
      EXPECT_NE(p.payload, "service_renewal:3");
    }
  }
  EXPECT_NE(withId(plan, 41327), nullptr);
  EXPECT_EQ(withId(plan, 41337), nullptr);

  in.settings.frequency = ReminderFrequency::frequent;
  // Three suspended services and two trial ends on top of the frequent renewals bring the plan up
  // to its limit.
  for (int i = 0; i < 3; ++i)
    in.suspended.push_back({std::to_string(10 + i), "Paris", at("2026-03-20T12:00:00"), "", true});
  in.services[0].trialEnd = at("2026-03-25T12:00:00");
  in.services[1].trialEnd = at("2026-03-26T12:00:00");
  plan = buildReminderPlan(in);
  ASSERT_EQ(plan.size(), 32u);
  EXPECT_TRUE(std::is_sorted(plan.begin(), plan.end(), [](const auto& a, const auto& b) {
    return a.fireTime.time < b.fireTime.time;
  }));
}

TEST_F(ReminderPlanTest, ASuspendedServiceIsAnnouncedOnceAndCountsDownToItsDeletion) {
  auto in = baseInput("2026-03-01T12:00:00");
  // Paris has its last field true and a deletion date, so it gets both the notice and the
  // countdown. Rome has neither and adds nothing.
  in.everHadService = true;
  in.suspended = {{"9", "Paris", at("2026-03-20T12:00:00"), "12.34567 USD", true},
                  {"10", "Rome", std::nullopt, "", false}};
  struct Row {
    int64_t id;
    std::string at, title, body, serverKey;
  };
  const std::string paris = "location=Paris \u00B7 VPN #9";
  // The notice comes two minutes after now, the rest at 10:00, three days before, one day before
  // and on the day of deletion. The price is rounded to two decimals, 12.34567 to 12.35. The
  // server key with the service id belongs to the three-day step alone.
  const std::vector<Row> expected{
      {41700, "2026-03-01T12:02:00.000Z", "notif_suspended_title",
       "notif_suspended_body_price|" + paris + "|price=12.35 USD", "suspended_event"},
      {41701, "2026-03-17T10:00:00.000Z", "notif_suspended_delete_title|days=3",
       "notif_suspended_delete_body|date=20.03.2026|" + paris, "deletion:9"},
      {41702, "2026-03-19T10:00:00.000Z", "notif_suspended_delete_title_tomorrow",
       "notif_suspended_delete_body|date=20.03.2026|" + paris, ""},
      {41708, "2026-03-20T10:00:00.000Z", "notif_suspended_delete_today_title",
       "notif_suspended_delete_today_body|" + paris, ""}};
  const auto plan = buildReminderPlan(in);
  ASSERT_EQ(plan.size(), expected.size()) << "the announced service without a date plans nothing";
  for (size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ(plan[i].id, expected[i].id);
    EXPECT_EQ(utc(plan[i].fireTime), expected[i].at) << plan[i].id;
    EXPECT_EQ(plan[i].title, expected[i].title) << plan[i].id;
    EXPECT_EQ(plan[i].body, expected[i].body) << plan[i].id;
    EXPECT_EQ(plan[i].payload, "service_renewal:9") << plan[i].id;
    EXPECT_EQ(plan[i].serverKey, expected[i].serverKey) << plan[i].id;
  }

  // Rare reminders leave a service that renews by itself alone.
  in.suspended.clear();
  in.services = {service("5", "2026-03-20T12:00:00")};
  in.services[0].autoRenew = true;
  // Shows that the default frequency does plan for this service, so the empty result below comes
  // from the rare setting.
  ASSERT_NE(withId(buildReminderPlan(in), 41300), nullptr);
  in.settings.frequency = ReminderFrequency::rare;
  for (const auto& r : buildReminderPlan(in)) EXPECT_NE(r.category, ReminderCategory::renewal);
}

TEST_F(ReminderPlanTest, GuestServicesGetNoAccountRemindersButStillBlockOnboarding) {
  auto in = baseInput("2026-03-01T12:00:00");
  auto guest = service("7", "2026-03-09T12:00:00");
  // The trial end and the billing issue would each give an account reminder for a service that is
  // not a guest's.
  guest.isGuest = true;
  guest.trialEnd = at("2026-03-05T12:00:00");
  guest.billingIssue = "card_declined";
  in.services = {guest};
  const auto plan = buildReminderPlan(in);
  // Without this check the loop below would also pass on an empty plan.
  ASSERT_FALSE(plan.empty());
  for (const auto& p : plan) EXPECT_EQ(p.category, ReminderCategory::reengagement);
}

// Dates at the clock's ends (the readers leave "9174-02-01" or "1012-12-23" there) count as no
// date; one just inside the end still plans, its later steps stopping at the clock's end.
TEST_F(ReminderPlanTest, DatesAtTheClocksEndsPlanAsNoDateAndNeverOverflow) {
  struct Row {
    const char* name;
    std::function<void(ReminderInput&)> set;
    std::vector<int64_t> planned;        // ids that must be there
    // A range that begins at 0 switches the check off, for rows where nothing has to be missing.
    std::pair<int64_t, int64_t> absent;  // an id range that must be empty
  };
  const std::vector<Row> rows = {
      {"expiry far beyond the clock",
       [](ReminderInput& in) { in.services = {service("5", "9174-02-01")}; },
       {41400},
       {41300, 41399}},
      {"expiry on the clock's last day",
       [](ReminderInput& in) { in.services = {service("5", "2262-04-11")}; },
       {41300, 41307, 41308},
       {0, 0}},
      {"trial end at the clock's end",
       [](ReminderInput& in) {
         in.services = {service("5", "2026-03-20T12:00:00")};
         in.services[0].trialEnd = at("9999-12-31");
       },
       {41300},
       {41600, 41699}},
      {"deletion before the clock's start",
       [](ReminderInput& in) {
         in.suspended = {{"9", "Paris", at("1012-12-23"), "", false}};
       },
       {},
       {41700, 41799}},
      {"checkout started beyond the clock",
       [](ReminderInput& in) {
         in.pendingCheckout = PendingCheckout{at("8305-12-31"), std::nullopt, false};
       },
       {},
       {41100, 41199}},
      {"checkout started before the clock",
       [](ReminderInput& in) {
         in.pendingCheckout = PendingCheckout{at("1012-12-23"), std::nullopt, false};
       },
       {},
       {41100, 41199}},
      {"registration beyond the clock",
       [](ReminderInput& in) { in.registeredAt = at("8305-12-31"); },
       {41200},
       {0, 0}},
      {"billing issue since and last connection beyond the clock",
       [](ReminderInput& in) {
         in.services = {service("5", "2026-03-20T12:00:00")};
         in.services[0].billingIssue = "card_declined";
         in.services[0].billingIssueSince = at("9999-12-31");
         in.lastConnectedAt = at("9999-12-31");
       },
       {41500, 41400},
       {0, 0}},
  };
  for (const Row& row : rows) {
    auto in = baseInput("2026-03-01T12:00:00");
    // Quiet hours are on so that moving a reminder out of them is also tried on times near the
    // clock's end.
    in.settings.quietHours = true;
    row.set(in);
    const auto plan = buildReminderPlan(in);
    for (int64_t id : row.planned) {
      const auto* p = withId(plan, id);
      ASSERT_NE(p, nullptr) << row.name << ": " << id;
      // A sum that wrapped past the clock's end would land before now.
      EXPECT_GT(p->fireTime.time, in.now) << row.name << ": " << id;
    }
    for (const auto& p : plan) {
      EXPECT_FALSE(p.id >= row.absent.first && p.id <= row.absent.second && row.absent.first > 0)
          << row.name << ": " << p.toString();
    }
  }
  auto in = baseInput("2026-03-01T12:00:00");
  in.services = {service("5", "2262-04-11")};
  const auto plan = buildReminderPlan(in);
  // 10:00 on the last day can still be held. The day after cannot, so that step takes the clock's
  // greatest value.
  EXPECT_EQ(utc(withId(plan, 41307)->fireTime), "2262-04-11T10:00:00.000Z");
  EXPECT_EQ(withId(plan, 41308)->fireTime.time, std::chrono::system_clock::time_point::max());
  // Billing-issue reminders count from now when the stored time cannot be held.
  in.services[0].billingIssue = "card_declined";
  in.services[0].billingIssueSince = at("9999-12-31");
  // Now is 12:00 and the first billing reminder comes two hours later, hence 14:00.
  EXPECT_EQ(utc(withId(buildReminderPlan(in), 41500)->fireTime), "2026-03-01T14:00:00.000Z");
}

TEST(ReminderPlanZones, AnExpiryLateInTheUtcDayCountsDownOnThatUtcDay) {
  for (const char* zone : {"Europe/Berlin", "UTC"}) {
    ScopedLocalTimeZone local{std::string(zone)};
    auto in = baseInput("2026-03-01T12:00:00Z");
    // 23:30 UTC on 20 March is already 00:30 on the 21st in Berlin. Counting back from the Berlin
    // day would give the 20th, but the 19th is wanted in both zones. The hour stays local: 10:00
    // in Berlin is 09:00 UTC in winter time.
    in.services = {service("5", "2026-03-20T23:30:00Z")};
    const auto plan = buildReminderPlan(in);
    const auto* tomorrow = withId(plan, 41302);
    ASSERT_NE(tomorrow, nullptr) << zone;
    EXPECT_EQ(heldDay(tomorrow->fireTime).day, 19) << zone;
    EXPECT_EQ(heldHour(tomorrow->fireTime), 10) << zone;
    EXPECT_EQ(utc(tomorrow->fireTime),
              std::string(zone) == "UTC" ? "2026-03-19T10:00:00.000Z" : "2026-03-19T09:00:00.000Z");
  }
}

// Days before an expiry are calendar days: 24 hours before 00:30 on the day after the spring change
// is still two calendar days back, which would put "tomorrow" two days early.
TEST(ReminderPlanZones, TheDayBeforeAnExpiryAfterTheSpringChangeIsTheCalendarDayBefore) {
  ScopedLocalTimeZone local{std::string("Europe/Berlin")};
  auto in = baseInput("2026-03-01T12:00:00");
  // Taking 24 hours off gives 23:30 on 28 March, because the 29th has 23 hours.
  in.services = {service("5", "2026-03-30T00:30:00")};
  const auto plan = buildReminderPlan(in);
  const auto* tomorrow = withId(plan, 41302);
  ASSERT_NE(tomorrow, nullptr);
  EXPECT_EQ(reminderDateText(tomorrow->fireTime), "29.03.2026");
  EXPECT_EQ(heldHour(tomorrow->fireTime), 10);
}

TEST(ReminderPlanZones, TheSpringChangeDayInBerlinStillGivesTenOClock) {
  ScopedLocalTimeZone local{std::string("Europe/Berlin")};
  // 01:30 lies before the clocks go forward and 10:00 after, so the offset changes from one hour
  // to two and the result is 08:00 UTC. Adding ten hours to local midnight would give 11:00.
  const HeldTime ten = atLocalHourOnDayOf(at("2026-03-29T01:30:00"), 10);
  EXPECT_EQ(heldHour(ten), 10);
  EXPECT_EQ(utc(ten), "2026-03-29T08:00:00.000Z");
  EXPECT_EQ(reminderDateText(ten), "29.03.2026");
}

}  // namespace
}  // namespace quelvo
