/*
 * Runs the shared BusinessState against four faked list routes and checks when it loads, what it
 * keeps after a failure and what it drops on an account change. Loads come from a direct refresh,
 * the timer, a resume, an unknown corporate service or an account switch, and the tests tell them
 * apart by counting requests. Two times are steered separately: the fixture's clock drives timers
 * and posted work, while its wall time decides whether a resume is due. After anything that starts
 * a load by itself, settle() must run before the counts are read.
 */
#include "business_fixture.h"
#include "composition/home_business_wiring.h"
#include "pages/home/home_seams.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;
using namespace std::chrono_literals;

// One load reads all four lists, and a bad answer from one of them is enough to fail it.
constexpr const char* kOrganizations = "/business/v1/organizations";
constexpr const char* kInvitations = "/business/v1/me/invitations";
constexpr const char* kGrants = "/business/v1/me/vpn-grants";
constexpr const char* kNotifications = "/business/v1/me/notifications";

json items(json list) { return {{"items", std::move(list)}}; }

// The two limits differ on purpose: "x" under speed_limit is no number, so the 5000 expected by
// the lookup test can only come from "effective". The ids are numbers here but are looked up as
// text, "42" and "7".
const json kGrant = {{"organization_id", 7},
                     {"company_name", "Acme"},
                     {"speed_limit", {{"download_kbps", "x"}}},
                     {"effective", {{"download_kbps", 5000}}},
                     {"vpn", {{"data", {{"service_id", 42}}}}}};

// load() follows one refresh to its end; settle(), from the fixture, is for loads that the state
// starts itself.
class BusinessStateTest : public BusinessTest {
 protected:
  // Sets all four routes at once, so a later call replaces the whole picture; a list left out is
  // served empty, not kept from before.
  void serve(json organizations, json grants = json::array(), json notifications = json::array(),
             json invitations = json::array()) {
    backend->on("GET", kOrganizations, FakeResponse::json(200, items(organizations)));
    backend->on("GET", kInvitations, FakeResponse::json(200, items(invitations)));
    backend->on("GET", kGrants, FakeResponse::json(200, items(grants)));
    backend->on("GET", kNotifications, FakeResponse::json(200, items(notifications)));
  }
  void withCompany() { serve(json::array({{{"id", 7}, {"name", "Acme"}}}), json::array({kGrant})); }
  void load() {
    auto task = state().refresh();
    await(task);
  }
  // Counts loads by their organizations request, which works because a load asks that route once.
  size_t loads() { return backend->requests(kOrganizations).size(); }
};

// The state first has a company and a running timer, so the test shows both being taken away. Only
// the grants route answers 404; the other three still work.
TEST_F(BusinessStateTest, AServerWithoutCompaniesHidesTheEntryAndReportsOncePerAccount) {
  withCompany();
  load();
  ASSERT_TRUE(state().hasCompany());
  state().start();
  settle();
  EXPECT_TRUE(state().timerRunning());
  backend->on("GET", kGrants, FakeResponse::refusal(404, "no such route"));
  load();
  EXPECT_TRUE(state().unsupported);
  EXPECT_FALSE(state().entryVisible());
  EXPECT_FALSE(state().loaded);
  EXPECT_TRUE(state().organizations.empty());
  EXPECT_TRUE(state().grants.empty());
  EXPECT_FALSE(state().timerRunning());
  ASSERT_TRUE(state().error);
  // Equal serials tie the error to the latest load, not to an earlier one.
  EXPECT_EQ(state().errorSerial, state().loadSerial);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second.dump(),
            R"({"section":"availability","reason":"unsupported","status":404})");

  load();
  EXPECT_EQ(events.size(), 1u) << "a second failed load in the same revision reports nothing";
  // Resume and corporate services ask nothing while unsupported.
  const size_t before = loads();
  // A day is longer than both resume periods, 300 s and 21,600 s, so only the unsupported state
  // can hold the load back.
  now += 24h;
  state().resumed();
  state().corporateServicesSeen({"99"});
  settle();
  EXPECT_EQ(loads(), before);
}

TEST_F(BusinessStateTest, ADamagedAnswerKeepsWhatWasShownAndTheTimerTriesAgain) {
  // The first reply has no "read" and counts as unread, the second is read: the count must stay 1
  // through every damaged answer.
  const json replies = json::array(
      {{{"id", 1}, {"data", {{"body", "hello"}}}}, {{"id", 2}, {"data", {{"read", true}}}}});
  const struct {
    const char* name;
    FakeResponse answer;
  } cases[] = {
      {"html", FakeResponse::text(200, "<html><body>Bad gateway</body></html>", "text/html")},
      {"empty", FakeResponse::text(200, "", "application/json")},
      {"truncated", FakeResponse::text(200, R"({"items": [{"id": 1,)", "application/json")},
  };
  serve(json::array({{{"id", 7}, {"name", "Acme"}}}), json::array({kGrant}), replies);
  state().start();
  settle();
  // Each round begins with a good load, so a damaged answer is always measured against the same
  // known contents.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve(json::array({{{"id", 7}, {"name", "Acme"}}}), json::array({kGrant}), replies);
    load();
    ASSERT_TRUE(state().loaded);
    ASSERT_EQ(state().unreadReplies(), 1);
    backend->on("GET", kNotifications, c.answer);
    load();
    EXPECT_FALSE(state().unsupported);
    EXPECT_TRUE(state().entryVisible());
    EXPECT_EQ(state().unreadReplies(), 1);
    EXPECT_TRUE(state().hasCompany());
    EXPECT_TRUE(state().timerRunning());
    // The backend mends; the next tick reads again.
    serve(json::array({{{"id", 7}, {"name", "Acme"}}}), json::array({kGrant}), replies);
    // Taken before the clock moves: nothing is in flight yet, so waiting for !inFlight alone would
    // end before the tick's load had begun.
    const size_t before = loads();
    clock.advance(300s);
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return loads() > before && !state().inFlight;
    }));
    EXPECT_TRUE(state().loaded);
  }
  EXPECT_TRUE(events.empty()) << "a damaged answer reports no server without companies";
}

// No company is known here either, but the tick must load all the same: a failed load, unlike
// empty lists, has not shown that there is none.
TEST_F(BusinessStateTest, ALoadFailedAtStartIsTriedAgainAtTheNextTick) {
  backend->on("GET", kOrganizations, FakeResponse::closeEarly());
  backend->on("GET", kInvitations, FakeResponse::closeEarly());
  backend->on("GET", kGrants, FakeResponse::closeEarly());
  backend->on("GET", kNotifications, FakeResponse::closeEarly());
  state().start();
  settle();
  ASSERT_FALSE(state().loaded);
  ASSERT_TRUE(state().error);
  withCompany();
  clock.advance(300s);
  EXPECT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return state().loaded;
  }));
  EXPECT_TRUE(state().hasCompany());
}

TEST_F(BusinessStateTest, EmptyListsShowTheEntryAndSetTheResumePeriod) {
  serve(json::array());
  state().start();
  settle();
  EXPECT_TRUE(state().loaded);
  EXPECT_TRUE(state().entryVisible());
  EXPECT_FALSE(state().hasCompany());
  EXPECT_EQ(loads(), 1u);

  // Without a company: the timer does nothing, a resume waits 21,600 s.
  clock.advance(300s);
  settle();
  // Only the wall time counts for a resume; the 300 s given to the clock above do not. So 21,599 s
  // is one second short, and the next step reaches 21,600 s exactly.
  now += 21599s;
  state().resumed();
  settle();
  EXPECT_EQ(loads(), 1u);
  now += 1s;
  state().resumed();
  settle();
  EXPECT_EQ(loads(), 2u);

  // With one: 299 s is too early, 300 s refreshes; the timer ticks while in front only.
  withCompany();
  load();
  EXPECT_EQ(loads(), 3u);
  // The period runs from the load just made, and having a company shortens it: 299 + 1 = 300 s.
  now += 299s;
  state().resumed();
  settle();
  EXPECT_EQ(loads(), 3u);
  now += 1s;
  state().resumed();
  settle();
  EXPECT_EQ(loads(), 4u);
  // A tick while hidden is dropped, not saved up: back in front, the next 300 s bring one load,
  // from 4 to 5, not two.
  front = AppLifecycleState::hidden;
  clock.advance(300s);
  settle();
  EXPECT_EQ(loads(), 4u);
  front = AppLifecycleState::resumed;
  clock.advance(300s);
  settle();
  EXPECT_EQ(loads(), 5u);
}

// Of the four notifications two are kept: the one whose data is a string and the bare 5 are left
// out. Of the kept ones only id 2 is unread.
TEST_F(BusinessStateTest, RefreshesShareOneLoadAndAChangeWaitsForASecond) {
  serve(json::array(), json::array(),
        json::array({{{"id", 1}, {"data", {{"read", true}}}},
                     {{"id", 2}, {"data", {{"body", "hi"}}}},
                     {{"id", 3}, {"data", "none"}},
                     5}),
        json::array({{{"id", "i1"}}}));
  auto first = state().refresh();
  auto second = state().refresh();
  EXPECT_TRUE(state().loading);
  // A change made now may be missing from the load already running, so this one must not join it.
  // Three tasks thus make two loads: one shared by the first two, one for the change.
  auto changed = state().refreshAfterChange();
  await(first);
  await(second);
  await(changed);
  EXPECT_EQ(loads(), 2u);
  EXPECT_FALSE(state().loading);
  EXPECT_EQ(state().notifications.size(), 2u);
  EXPECT_EQ(state().unreadReplies(), 1);
  EXPECT_EQ(state().invitations.size(), 1u);

  // "items" that is no list fails the load and keeps what was there.
  backend->on("GET", kInvitations, FakeResponse::json(200, {{"items", "many"}}));
  load();
  // The load no longer counts as done, but the entry stays available and the earlier invitation is
  // still there.
  EXPECT_FALSE(state().loaded);
  EXPECT_TRUE(state().available);
  EXPECT_EQ(state().invitations.size(), 1u);
  EXPECT_TRUE(state().error);
}

// The switch must clear the lists at once, before any answer arrives, so that nothing of the old
// account is shown meanwhile.
TEST_F(BusinessStateTest, AnAccountSwitchDropsTheRunningLoadAndStartsAnother) {
  withCompany();
  load();
  state().start();
  settle();
  ASSERT_EQ(state().companyForService("42"), "Acme");
  const size_t before = loads();
  auto running = state().refresh();
  switchAccount();
  EXPECT_TRUE(state().grants.empty());
  EXPECT_TRUE(state().organizations.empty());
  EXPECT_FALSE(state().loading);
  EXPECT_FALSE(state().inFlight);
  // The new account is served no company, so an Acme that turned up afterwards could only come
  // from the dropped load.
  serve(json::array());
  // The dropped load's task must still end, or whoever awaits it would hang.
  await(running);
  settle();
  EXPECT_FALSE(state().hasCompany()) << "the old account's answer is never stored";
  EXPECT_TRUE(state().loaded);
  const auto all = backend->requests(kOrganizations);
  EXPECT_EQ(all.back().bearer(), kOtherToken);
  EXPECT_GT(all.size(), before);

  // Without a token there is nobody to ask for, so the timer stops and the entry goes.
  switchAccount(std::nullopt);
  settle();
  EXPECT_FALSE(state().timerRunning());
  EXPECT_FALSE(state().entryVisible());
}

TEST_F(BusinessStateTest, AnUnknownCorporateServiceAsksOncePerAccount) {
  withCompany();
  state().start();
  settle();
  EXPECT_EQ(loads(), 1u);
  state().corporateServicesSeen({"42", "99"});  // 42 is known
  settle();
  EXPECT_EQ(loads(), 2u);
  state().corporateServicesSeen({"99"});
  settle();
  EXPECT_EQ(loads(), 2u);
  // The token is the same as before, but the raised revision alone makes it a new account, for
  // which "99" may be asked again.
  switchAccount(kTokenA);
  settle();
  // Read after settle(), so the load made by the switch itself is not mistaken for the one "99"
  // causes.
  const size_t afterSwitch = loads();
  state().corporateServicesSeen({"99"});
  settle();
  EXPECT_EQ(loads(), afterSwitch + 1);
}

// Home reaches the company state through its seams as the program installs them.
TEST_F(BusinessStateTest, HomesStartRefreshResumeAndCompanyServicesReachTheState) {
  installHomeBusinessNeighbours();
  withCompany();
  HomeSeams& home = homeSeams();
  home.businessStart();
  settle();
  EXPECT_TRUE(state().loaded);
  EXPECT_EQ(loads(), 1u);
  home.businessCorporateServicesSeen({"99"});
  settle();
  EXPECT_EQ(loads(), 2u) << "an unknown company service is asked about";
  home.businessRefresh();
  settle();
  EXPECT_EQ(loads(), 3u) << "home's refresh reads the company again";
  // The short period applies because withCompany() has served a company; with empty lists 300 s
  // would not be enough.
  now += 300s;
  home.businessResumed();
  settle();
  EXPECT_EQ(loads(), 4u) << "a resume after the period reads it again";
  HomeSeams::resetForTest();
}

// The two grants with a broken "vpn" come before the good one, so a lookup has to pass over them
// instead of stopping. The last grant has text ids and neither a company name nor a limit: it is
// found, but those lookups give nothing.
TEST_F(BusinessStateTest, GrantLookupsAndMarkingARepliesRead) {
  json odd = kGrant;
  odd["vpn"] = "broken";
  json noData = kGrant;
  noData["vpn"] = {{"data", 3}};
  json plain = {{"organization_id", "8"}, {"vpn", {{"data", {{"service_id", "50"}}}}}};
  serve(json::array(), {odd, noData, kGrant, plain},
        json::array({{{"id", "n 1"}, {"data", {{"read", false}}}}}));
  load();
  EXPECT_EQ(state().organizationForService("42"), "7");
  EXPECT_EQ(state().speedLimitForService("42"), (SpeedLimitValue{5000, std::nullopt}));
  EXPECT_EQ(state().companyForService("50"), std::nullopt);
  EXPECT_EQ(state().organizationForService("50"), "8");
  EXPECT_EQ(state().speedLimitForService("50"), std::nullopt);
  EXPECT_EQ(state().organizationForService("51"), std::nullopt);
  // The limit may also sit inside vpn.data, and a number written as text is read: "64" gives 64,
  // while the absent download side stays empty.
  EXPECT_EQ(BusinessState::speedLimitOfGrant(
                {{"vpn", {{"data", {{"effective_speed_limit", {{"upload_kbps", "64"}}}}}}}}),
            (SpeedLimitValue{std::nullopt, 64}));

  backend->on("PATCH", "/business/v1/me/notifications/{id}", FakeResponse::text(204, ""));
  // The id holds a space, which must survive the way into the path: the request is found below
  // under "n 1".
  const BusinessReply reply = await(state().markReplyRead("n 1"));
  ASSERT_TRUE(reply.isSuccess());
  const auto patch = backend->requests("PATCH", "/business/v1/me/notifications/n 1");
  ASSERT_EQ(patch.size(), 1u);
  EXPECT_EQ(patch[0].json(), (json{{"read", true}}));
  // One load from load() and one that marking the reply started; no settle() is needed before
  // counting it.
  EXPECT_EQ(loads(), 2u);
}

}  // namespace
}  // namespace quelvo::testing
