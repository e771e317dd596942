// Which subscriptions are shared, how many free slots the page offers and which one-time services
// it lists: the rules on the page's state, and what the page shows for them.
#include <gtest/gtest.h>

#include "models/record_json.h"
#include "pages/change_location/change_location_page.h"
#include "recurring_page/recurring_page_fixture.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

// The JSON is written out and parsed again because fromJson takes what RecordJson::parse returns,
// not the test's own JSON type.
RecurringSubscription recurringSlotsRecord(const json& j) {
  return RecurringSubscription::fromJson(RecordJson::parse(j.dump()));
}
SubscriptionSlots recurringSlotsOf(const json& j) {
  return SubscriptionSlots::fromJson(RecordJson::parse(j.dump()));
}
json recurringSlotsSource(const char* tier, const char* managedBy, int64_t recurringId,
                          int64_t quantity, int64_t free = 0) {
  return {{"vpn_tier", tier},
          {"managed_by", managedBy},
          {"recurring_id", recurringId},
          {"quantity", quantity},
          {"free", free}};
}

TEST_F(RecurringPageTest, TheSharedTierOfEachKindOfSubscription) {
  open();
  ASSERT_TRUE(loaded());
  auto& page = state();
  struct Case {
    const char* name;
    std::vector<json> listed;  // the first is the one asked about
    json sources;
    bool shared;
  };
  // An empty tier forces the rule to look at the slot sources, since a tier that is set decides by
  // itself.
  const auto store = [](int64_t id, const char* by, int64_t quantity) {
    return recurringSubscription(id, "active",
                                 {{"managed_by", by}, {"vpn_tier", ""}, {"quantity", quantity}});
  };
  const json untiered = recurringSubscription(5, "active", {{"vpn_tier", ""}});
  // A gateway subscription matches a source by recurring_id, so a source for 6 says nothing about
  // 5. Store sources carry 0 there and are matched by store: the only apple subscription matches
  // despite quantity 1 against 4. Among several of one store the quantity decides, 3 with 3, and
  // when two have that same quantity the match is ambiguous and the answer is false.
  const Case cases[] = {
      {"a tier says it",
       {recurringSubscription(5, "active", {{"vpn_tier", "shared"}})},
       json::array(),
       true},
      {"a personal tier wins over a source",
       {recurringSubscription(5, "active")},
       json::array({recurringSlotsSource("shared", "gateway", 5, 2)}),
       false},
      {"gateway with its shared source",
       {untiered},
       json::array({recurringSlotsSource("shared", "gateway", 5, 2)}),
       true},
      {"gateway with another's source",
       {untiered},
       json::array({recurringSlotsSource("shared", "gateway", 6, 2)}),
       false},
      {"the only apple one",
       {store(5, "apple", 1)},
       json::array({recurringSlotsSource("shared", "apple", 0, 4)}),
       true},
      {"apple without a shared apple source",
       {store(5, "apple", 1)},
       json::array({recurringSlotsSource("shared", "google", 0, 1)}),
       false},
      {"google of the source's quantity",
       {store(5, "google", 3), store(6, "google", 2)},
       json::array({recurringSlotsSource("shared", "google", 0, 3)}),
       true},
      {"google of another quantity",
       {store(6, "google", 2), store(5, "google", 3)},
       json::array({recurringSlotsSource("shared", "google", 0, 3)}),
       false},
      {"two google of one quantity",
       {store(5, "google", 3), store(6, "google", 3)},
       json::array({recurringSlotsSource("shared", "google", 0, 3)}),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The state is filled by hand and without setState, as only the rule's return value is checked
    // and nothing has to be redrawn.
    page._subscriptions.clear();
    for (const auto& j : c.listed) page._subscriptions.push_back(recurringSlotsRecord(j));
    page._slots = recurringSlotsOf({{"available", 0}, {"sources", c.sources}});
    EXPECT_EQ(page._isShared(page._subscriptions.front()), c.shared);
  }
}

TEST_F(RecurringPageTest, FreeSlotsCountOnlyPayingSubscriptions) {
  open();
  ASSERT_TRUE(loaded());
  auto& page = state();
  // Number 2 keeps the default personal tier, so it brings 2 personal slots; the pending 5 and the
  // cancelled 7 must not count.
  page._subscriptions = {
      recurringSlotsRecord(
          recurringSubscription(1, "active", {{"vpn_tier", "shared"}, {"free_slots", 1}})),
      recurringSlotsRecord(recurringSubscription(2, "past_due", {{"free_slots", 2}})),
      recurringSlotsRecord(recurringSubscription(3, "pending", {{"free_slots", 5}})),
      recurringSlotsRecord(recurringSubscription(4, "cancelled", {{"free_slots", 7}}))};
  page._slots = recurringSlotsOf({{"available", 4}, {"sources", json::array()}});
  // 4 shared slots from the backend plus 2 personal make 6; the shared subscription's own free
  // slot is not added on top.
  EXPECT_EQ(page._totalAvailableSlots(), 6);
  page._slots = recurringSlotsOf({{"available", 0}, {"sources", json::array()}});
  // With 0 available the shared subscription's own count steps in: 1 plus 2 makes 3.
  EXPECT_EQ(page._totalAvailableSlots(), 3);
  EXPECT_EQ(page._personalFreeSlots(), 2);
}

TEST_F(RecurringPageTest, OnlyOwnManualServicesOutsideEverySubscriptionAreOneTimePlans) {
  // One subscription names services 50, 51 and 52 through three different fields, each of which
  // must keep its service out of the one-time plans.
  setSubscriptions(json::array({recurringSubscription(
      1, "active", {{"service_id", 50}, {"service_ids", {51}}, {"renewal_service_id", 52}})}));
  // Services 61 to 66 each differ from the default in one field that rules them out. 60 and 67
  // stand unchanged at either end, so the kept order is checked as well.
  setServices(json::array({oneTimeService("60"), oneTimeService("61", {{"access", "guest"}}),
                           oneTimeService("62", {{"access", "corporate"}}),
                           oneTimeService("63", {{"corporate_organization_id", "org-1"}}),
                           oneTimeService("64", {{"auto_renew", true}}),
                           oneTimeService("65", {{"billing_mode", "subscription"}}),
                           oneTimeService("66", {{"trial_until", "2027-01-01T00:00:00Z"}}),
                           oneTimeService("50"), oneTimeService("51"), oneTimeService("52"),
                           oneTimeService("67")}));
  open();
  ASSERT_TRUE(loaded());
  std::vector<std::string> ids;
  for (const auto& s : state()._oneTimePlans()) ids.push_back(s->id);
  EXPECT_EQ(ids, (std::vector<std::string>{"60", "67"}));
  // Without a service the page lists none of them.
  EXPECT_TRUE(state()._listedOneTime().empty());
  // The prefix covers the cards and their renew buttons, whatever the service id.
  EXPECT_FALSE(tester->exists(byKeyPrefix("recurring-one-time-")));
}

TEST_F(RecurringPageTest, TheBannerAndTheAddVpnCardOfferTheRightSlot) {
  struct Case {
    const char* name;
    json subscriptions;
    int64_t available;
    bool addCard;
    const char* bannerCount;  // none: no banner
    bool sharedSlot;          // the banner opens a shared slot
  };
  // The add card needs an active or past-due subscription that is not shared; a pending personal
  // one does not bring it up. A banner count is the sum of both kinds of slot, 2 personal and 3
  // shared making 5, and the banner opens a personal slot while there is one. Only the last case,
  // with no personal slot, opens a shared one.
  const Case cases[] = {
      {"all paying shared",
       json::array({recurringSubscription(1, "active", {{"vpn_tier", "shared"}}),
                    recurringSubscription(2, "pending")}),
       0, false, nullptr, false},
      {"a past-due personal one",
       json::array({recurringSubscription(1, "active", {{"vpn_tier", "shared"}}),
                    recurringSubscription(2, "past_due")}),
       0, true, nullptr, false},
      {"two personal free slots beside shared ones",
       json::array({recurringSubscription(2, "active", {{"free_slots", 2}})}), 3, true, "5", false},
      {"shared slots only", json::array({recurringSubscription(2, "active")}), 3, true, "3", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setSubscriptions(c.subscriptions);
    setSlots({{"quantity", 3}, {"available", c.available}, {"sources", json::array()}});
    open();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(shown("recurring-add-vpn"), c.addCard);
    EXPECT_EQ(shown("recurring-slot-banner"), c.bannerCount != nullptr);
    if (std::string(c.name) == "two personal free slots beside shared ones") {
      // The card counts personal slots alone: 2, without the 3 shared ones.
      EXPECT_TRUE(tester->exists(byText(tr("subscription_add_vpn_free", {{"count", "2"}}))));
      EXPECT_TRUE(tester->exists(byText(tr("recurring_use_free_slot"))));
    }
    if (c.bannerCount) {
      tester->pumpAndSettle();  // the slide-in ends
      // Said before leaving the page, so that the end of the round can check that the reload kept
      // it.
      state()._say(tr("recurring_resumed_message"));
      tester->tap(byKey(Key("unused-slot-banner-activate")));
      ASSERT_TRUE(until([&] { return tester->exists(byTypeName("ChangeLocationPage")); }));
      // args refers into the widget, so it is read before the pop below removes the page. The cast
      // to a reference throws if the widget is of another type.
      const auto& args = dynamic_cast<const ChangeLocationPage&>(
                             *tester->find(byTypeName("ChangeLocationPage"))->widget())
                             .args;
      EXPECT_TRUE(args.slotOnly);
      EXPECT_EQ(args.sharedSlotOnly, c.sharedSlot);
      EXPECT_EQ(args.freeEntryPlacement, "hidden");
      // Taken before the pop, because returning starts the reload; the page must then show exactly
      // the next read.
      const int before = reads();
      MyNavigator::pop(*tester->find(byTypeName("ChangeLocationPage")));
      tester->pumpAndSettle();
      // Back from the slot the page reloads; the notice stands until something else is said.
      ASSERT_TRUE(applied(before + 1));
      ASSERT_TRUE(state()._message.has_value());
      EXPECT_EQ(*state()._message, tr("recurring_resumed_message"));
    }
    MyNavigator::pop(state().context());
    tester->pumpAndSettle();
  }
}

}  // namespace
}  // namespace quelvo::testing
