// What the recurring page shows: the empty state while services load, the one-time cards, the
// Happ card that follows its switch and the way to every service.
#include <gtest/gtest.h>

#include "pages/settings/settings_seams.h"
#include "recurring_page/recurring_page_fixture.h"
#include "utils/app_routes.h"
#include "utils/service_dates.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST_F(RecurringPageTest, WithoutSubscriptionsItWaitsForTheServicesBeforeSayingNone) {
  // The subscription list answers at once while the services answer 400 ms later, which opens the
  // gap this test looks into. loaded() would wait for both, so the loop below waits for the list
  // alone.
  servicesDelay = 400ms;
  open();
  ASSERT_TRUE(until([&] { return pageUp() && !state()._loading; }));
  ASSERT_TRUE(state()._servicesLoading);
  EXPECT_TRUE(shown("recurring-services-loading"));
  EXPECT_FALSE(shown("recurring-none"));
  ASSERT_TRUE(until([&] { return shown("recurring-none"); }));
  EXPECT_FALSE(shown("recurring-services-loading"));
  EXPECT_FALSE(shown("recurring-add-vpn"));
}

TEST_F(RecurringPageTest, APageForAOneTimeServiceShowsItsCardInsteadOfNone) {
  struct Case {
    const char* name;
    json change;
    const char* dateFrom;  // the field whose date shows; none: "service_forever"
  };
  // The date shown is paid_until, then date_renews when that is empty. The second case gives
  // date_renews a day other than the default, so it can't pass by showing the default 2027-03-01.
  // A paid_until in the year 9999 counts as forever, with no date and no renew button.
  const Case cases[] = {
      {"paid until", json::object(), "paid_until"},
      {"no paid until",
       {{"paid_until", ""}, {"date_renews", "2027-05-02T00:00:00Z"}},
       "date_renews"},
      {"forever", {{"paid_until", "9999-12-31T00:00:00Z"}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json service = oneTimeService("1488", c.change);
    setServices(json::array({service}));
    open({.serviceId = "1488"});
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(shown("recurring-none"));
    ASSERT_TRUE(shown("recurring-one-time-1488"));
    // The place is put together from the English country_names and city_names, not from the
    // location field, which reads Tokyo, Japan.
    EXPECT_TRUE(tester->exists(byText("Japan · Tokyo  #1488")));
    if (c.dateFrom) {
      const auto date = parseServiceDate(service.value(c.dateFrom, ""));
      ASSERT_TRUE(date);
      EXPECT_TRUE(tester->exists(
          byText(tr("recurring_one_time_until", {{"date", formatServiceDate(*date, "en")}}))));
      EXPECT_TRUE(shown("recurring-one-time-renew-1488"));
    } else {
      EXPECT_TRUE(tester->exists(byText(tr("service_forever"))));
      EXPECT_FALSE(shown("recurring-one-time-renew-1488"));
    }
    MyNavigator::pop(state().context());
    tester->pumpAndSettle();
  }
}

TEST_F(RecurringPageTest, TheHappCardFollowsItsSwitchWithoutARequest) {
  open();
  ASSERT_TRUE(loaded());
  EXPECT_TRUE(shown("recurring-happ-connect-card"));
  // Counted after loading has ended, so that a request made because of the switch would show as a
  // difference at the end.
  const size_t before = backend->requests().size();
  HappConnectPolicy::serverEnabled.setValue(false);
  tester->pump();
  EXPECT_FALSE(shown("recurring-happ-connect-card"));
  HappConnectPolicy::serverEnabled.setValue(true);
  tester->pump();
  EXPECT_TRUE(shown("recurring-happ-connect-card"));
  EXPECT_EQ(backend->requests().size(), before);
}

TEST_F(RecurringPageTest, TheAllServicesButtonOnlyOnTheAccountPage) {
  // A small box takes the place of the service history page under its route; it is registered
  // before open().
  pages().add(kServiceHistoryPageRoute, [] { return Widget(SizedBox(10, 10)); });
  open();
  ASSERT_TRUE(loaded());
  EXPECT_TRUE(shown("recurring-all-services"));
  MyNavigator::pop(state().context());
  tester->pumpAndSettle();
  // The second page is opened with a service id, and that alone takes the button away.
  open({.serviceId = "1488"});
  ASSERT_TRUE(loaded());
  EXPECT_FALSE(shown("recurring-all-services"));
}

}  // namespace
}  // namespace quelvo::testing
