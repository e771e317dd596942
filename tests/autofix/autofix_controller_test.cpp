// The fixer's controller on the fake clock with scripted home operations and FakeBackend: the
// network check's outcomes, the polls, the free tariff, the reconnect limit, disposal, the
// restore rule and place names.
#include "features/autofix/autofix_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fakes/pair_entry_routes.h"
#include "features/autofix/autofix_events.h"
#include "features/autofix/autofix_paid_route.h"
#include "features/autofix/autofix_trigger.h"
#include "features/pair_entry/pair_entry_watch.h"
#include "records/account_calls_fixture.h"

namespace quelvo {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using nlohmann::json;
using namespace std::chrono_literals;

struct Sent {
  std::string name;
  TelemetryProps props;
};

// The fixture plays the home page for the controller. Its callbacks count calls and answer from
// the fields below, so a test changes a field instead of writing a callback. Timers run on the
// fake clock while requests go to the fake backend through the main loop, so both must be driven.
class AutofixControllerTest : public testing::AccountCallsTest {
 protected:
  void SetUp() override {
    AccountCallsTest::SetUp();
    // These classes keep static state, such as the recorders set below, which would otherwise
    // carry over from one test to the next.
    AutofixTrigger::resetForTest();
    AutofixEvents::resetForTest();
    AutofixController::resetForTest();
    PairEntryWatch::resetForTest();
    AutofixEvents::recorder() = [this](std::string name, TelemetryProps props) {
      events.push_back({std::move(name), std::move(props)});
    };
    // Only the properties are kept; the operation's name is dropped, so tests look at reason and
    // state.
    AutofixController::operationRecorder() = [this](std::string, nlohmann::ordered_json props) {
      operations.push_back(props);
    };
    // The default is a network in order: direct internet, the backend and the link all answer.
    // Tests spoil single facts from there.
    facts.direct = true;
    facts.api = true;
    facts.link = true;
    // The flags are read when the check is called, not when the callback is made, so they can be
    // changed between two runs. Throwing comes before hanging, and hanging before the ready facts.
    callbacks.networkCheck = [this]() -> Task<AutofixNetworkFacts> {
      ++checks;
      // The exception leaves the call itself and is not carried by a failed task, so the
      // controller has to guard the call as well.
      if (checkThrows) throw std::runtime_error("ownership changed");
      if (hangingCheck) return hangingCheck->future();
      return readyTask(facts);
    };
    callbacks.collectDevice = [] { return readyTask(std::optional<AutofixDeviceReport>()); };
    callbacks.aliveNow = [] { return readyTask(false); };
    callbacks.reconnectWhenReady = [this] {
      ++reconnects;
      if (hangingReconnect) return hangingReconnect->future();
      return readyTask(std::optional<bool>(reconnectVerdict));
    };
    // The same callback under a second name, so reconnects counts both ways of reconnecting.
    callbacks.reconnectForSolution = callbacks.reconnectWhenReady;
    callbacks.restore = [this] {
      ++restores;
      return readyTask();
    };
    callbacks.offForCheck = [] { return true; };
    // The usual start: attempt f1 is accepted and running. A test then only scripts the GET that
    // polls it.
    backend->on("POST", "/services/12/autofix",
                FakeResponse::json(200, {{"fix_id", "f1"}, {"status", "running"}}));
    backend->on("POST", "/services/12/autofix/f1/feedback", FakeResponse::json(200, {}));
  }
  void TearDown() override {
    // Disposed while the recorders and the backend still exist, because disposal itself may record
    // an operation.
    if (controller) controller->dispose();
    controller.reset();
    AutofixController::resetForTest();
    AutofixEvents::resetForTest();
    AutofixTrigger::resetForTest();
    AccountCallsTest::TearDown();
  }
  // Replaces the held controller, so a test that makes a second one disposes the first beforehand.
  // Callbacks have to be set before this call; the flags they read can still change afterwards.
  AutofixControllerPtr make(const std::string& id = "12") {
    controller = std::make_shared<AutofixController>(id, callbacks);
    return controller;
  }
  // Time moves in steps of at most 500 ms with a drain before each, so answers to requests sent by
  // one timer are handled before later timers fire. 1200 ms becomes 500, 500 and 200. The last
  // drain handles what the final step made due.
  void pumpFor(Duration d) {
    const auto end = clock.now() + d;
    while (clock.now() < end) {
      drain();
      const auto left = std::chrono::duration_cast<Duration>(end - clock.now());
      clock.advance(left < Duration(500ms) ? left : Duration(500ms));
    }
    drain();
  }
  // Each turn gives the main loop up to 20 ms of real time for network answers, then moves the
  // fake clock by 250 ms. It returns as soon as the phase matches, so a short limit also checks
  // when a phase begins. The clock may pass the limit by up to one step: with 2 s the last advance
  // ends at 2250 ms.
  bool reaches(AutofixPhase phase, Duration limit = 10s) {
    const auto end = clock.now() + limit;
    while (clock.now() <= end) {
      if (runMainLoopUntil(
              [&] {
                clock.runUntilIdle();
                return controller->phase() == phase;
              },
              std::chrono::milliseconds(20)))
        return true;
      clock.advance(250ms);
    }
    return controller->phase() == phase;
  }
  // Gives the first event of that name, or null. The pointer leads into the vector, so it is valid
  // only until another event is recorded or the list is cleared.
  const Sent* sent(const std::string& name) const {
    for (const auto& e : events)
      if (e.name == name) return &e;
    return nullptr;
  }
  json stateBody(const std::string& status, json extra = json::object()) {
    json body = {{"fix_id", "f1"}, {"service_id", "12"}, {"status", status}};
    // update() overwrites equal keys, so extra can also replace one of the three standard fields.
    body.update(extra);
    return body;
  }

  AutofixCallbacks callbacks;
  AutofixControllerPtr controller;
  AutofixNetworkFacts facts;
  // Having a value is what makes the callback hang: it then returns this completer's future, which
  // the test may complete later or not at all.
  std::optional<Completer<AutofixNetworkFacts>> hangingCheck;
  std::optional<Completer<std::optional<bool>>> hangingReconnect;
  bool checkThrows = false;
  bool reconnectVerdict = true;
  int checks = 0;
  int reconnects = 0;
  int restores = 0;
  std::vector<Sent> events;
  std::vector<nlohmann::ordered_json> operations;
};

TEST_F(AutofixControllerTest, TheNetworkChecksOutcomes) {
  // A check that never answers: a stuck tunnel at 90 s, not a failure.
  hangingCheck.emplace();
  // The limit is bracketed: still preparing after 89 s, stuck within the next 2 s. The facts are
  // then filled in although the check gave none.
  make()->start();
  EXPECT_TRUE(reaches(AutofixPhase::preparing));
  pumpFor(89s);
  EXPECT_EQ(controller->phase(), AutofixPhase::preparing);
  EXPECT_TRUE(reaches(AutofixPhase::tunnelStuck, 2s));
  ASSERT_TRUE(controller->facts());
  EXPECT_TRUE(controller->facts()->stuck);
  controller->dispose();

  // A throwing check fails with its own code and an unknown measurement.
  hangingCheck.reset();
  checkThrows = true;
  // sent() finds the first event of a name, so the events of the previous run must go first.
  events.clear();
  make()->start();
  EXPECT_TRUE(reaches(AutofixPhase::failed));
  EXPECT_EQ(controller->error(), std::optional<std::string>("network_check_failed"));
  ASSERT_TRUE(sent("autofix_network_checked"));
  EXPECT_EQ(sent("autofix_network_checked")->props["measurement"], "unknown");
  controller->dispose();

  // Direct internet without the backend.
  checkThrows = false;
  facts.api = false;
  make()->start();
  EXPECT_TRUE(reaches(AutofixPhase::failed));
  EXPECT_EQ(controller->error(), std::optional<std::string>("api_unreachable"));
  // The backend's record covers the whole test, so neither the stuck nor the throwing check sent a
  // start either.
  EXPECT_TRUE(backend->requests("POST", "/services/12/autofix").empty());
}

// The count of failures starts again after a good answer. Polls 1 and 2 fail and poll 3 resets the
// count, so 4 and 5 are tolerated and 6 ends the attempt. Without the reset, poll 4 would already
// be the third failure.
TEST_F(AutofixControllerTest, PollsTolerateTwoFailuresInARow) {
  int polls = 0;
  backend->on("GET", "/services/12/autofix/f1", [&](const FakeRequest&) {
    ++polls;
    if (polls <= 2) return FakeResponse::json(500, {{"code", "busy"}});
    if (polls == 3) return FakeResponse::json(200, stateBody("running"));
    if (polls <= 6) return FakeResponse::json(503, {{"code", "node_down"}});
    // Reached only if more failures were tolerated than expected; the attempt would then go on and
    // the phase would not become failed.
    return FakeResponse::json(200, stateBody("running"));
  });
  make()->start();
  EXPECT_TRUE(reaches(AutofixPhase::failed, 30s));
  EXPECT_EQ(polls, 6) << "two failures, a good answer, then three failures";
  // The code comes from the last failures, not from the "busy" of the first two.
  EXPECT_EQ(controller->error(), std::optional<std::string>("node_down"));
}

TEST_F(AutofixControllerTest, ARunningAttemptTimesOutAt150sAndAnAppliedOneReconnects) {
  backend->on("GET", "/services/12/autofix/f1", FakeResponse::json(200, stateBody("running")));
  make()->start();
  EXPECT_TRUE(reaches(AutofixPhase::checking));
  // 140 s and then at most about 15 s more put the limit of 150 s between two checks.
  pumpFor(140s);
  EXPECT_EQ(controller->phase(), AutofixPhase::checking);
  EXPECT_TRUE(reaches(AutofixPhase::failed, 15s));
  EXPECT_EQ(controller->error(), std::optional<std::string>("timeout"));
  controller->dispose();

  // The server reports the solution as already applied, so the controller goes straight to
  // reconnecting and no apply request is needed.
  backend->on(
      "GET", "/services/12/autofix/f1",
      FakeResponse::json(200, stateBody("applied", {{"solution", {{"kind", "change_ip"}}}})));
  make()->start();
  EXPECT_TRUE(reaches(AutofixPhase::done, 10s));
  EXPECT_EQ(reconnects, 1);
  ASSERT_TRUE(sent("autofix_traffic_ok"));
  EXPECT_EQ(sent("autofix_traffic_ok")->props["outcome"], "alive");
  // Feedback is sent through real network code and may reach the fake after the phase is already
  // done, so the test waits for it.
  EXPECT_TRUE(runMainLoopUntil(
      [&] { return !backend->requests("POST", "/services/12/autofix/f1/feedback").empty(); }));
}

TEST_F(AutofixControllerTest, AFreeServiceNeverStartsAServerAttempt) {
  // The "free:" prefix of the id decides this. The attempt is only a reconnect, which is why it
  // can finish with no poll scripted.
  make("free:saved")->start();
  EXPECT_TRUE(reaches(AutofixPhase::done));
  EXPECT_EQ(reconnects, 1);
  // The id contains a colon, which may be escaped in a path, so both spellings are checked;
  // looking for one alone could miss a request.
  EXPECT_TRUE(backend->requests("/services/free:saved/autofix").empty());
  EXPECT_TRUE(backend->requests("/services/free%3Asaved/autofix").empty());
}

TEST_F(AutofixControllerTest, AReconnectSilentFor300sEndsNotHelpedAndItsLateAnswerIsIgnored) {
  backend->on("GET", "/services/12/autofix/f1",
              FakeResponse::json(200, stateBody("ready", {{"solution", {{"kind", "change_ip"}}}})));
  backend->on("POST", "/services/12/autofix/f1/apply",
              FakeResponse::json(200, {{"next", "reconnect"}}));
  // Set before apply(), so the reconnect that follows stays open until the test answers it.
  hangingReconnect.emplace();
  make()->start();
  ASSERT_TRUE(reaches(AutofixPhase::ready, 10s));
  controller->apply(0);
  ASSERT_TRUE(reaches(AutofixPhase::reconnecting));
  // The generation identifies this reconnect. When the limit passes it goes up by one, so an
  // answer belonging to the old number can be recognised as late.
  const int64_t generation = controller->reconnectGeneration();
  EXPECT_TRUE(controller->reconnectWanted());
  // 299 s and then up to 2 s bracket the limit of 300 s, which the event below also reports as
  // waited_sec.
  pumpFor(299s);
  EXPECT_EQ(controller->phase(), AutofixPhase::reconnecting);
  ASSERT_TRUE(reaches(AutofixPhase::notHelped, 2s));
  EXPECT_EQ(controller->error(), std::optional<std::string>("reconnect_timeout"));
  EXPECT_FALSE(controller->reconnectWanted()) << "the abandoned reconnect learns it";
  EXPECT_EQ(controller->reconnectGeneration(), generation + 1);
  const Sent* dead = sent("autofix_traffic_still_dead");
  ASSERT_TRUE(dead);
  EXPECT_EQ(dead->props["reason"], "reconnect_timeout");
  EXPECT_EQ(dead->props["waited_sec"], 300);
  // Taken after the timeout has been reported, so any event added later could only come from the
  // late answer.
  const size_t before = events.size();
  // The answer is true, a working connection. Accepting it would turn notHelped into done after
  // the failure had already been reported.
  hangingReconnect->complete(true);
  pumpFor(1s);
  EXPECT_EQ(controller->phase(), AutofixPhase::notHelped);
  EXPECT_EQ(events.size(), before);
}

TEST_F(AutofixControllerTest, DisposalReportsWhatWasLeftAndAStaleAccountChangesNothing) {
  backend->on("GET", "/services/12/autofix/f1", FakeResponse::json(200, stateBody("running")));
  make()->start();
  ASSERT_TRUE(reaches(AutofixPhase::checking));
  controller->dispose();
  ASSERT_FALSE(operations.empty());
  // Disposal during checking counts as a cancellation, since nothing goes on without the
  // controller. While reconnecting, the second half below, the connection continues and only the
  // view has closed.
  EXPECT_EQ(operations.back()["reason"], "cancelled_locally");
  EXPECT_EQ(operations.back()["state"], "checking");

  hangingReconnect.emplace();
  make()->connectWhenReady(false);
  ASSERT_TRUE(reaches(AutofixPhase::reconnecting));
  controller->dispose();
  EXPECT_EQ(operations.back()["reason"], "view_closed_continuing");
  // The disposed controller's reconnect is still waiting; it is answered before the completer is
  // removed so that nothing stays open into the next part.
  hangingReconnect->complete(false);
  hangingReconnect.reset();

  // A poll answered after an account switch changes and sends nothing.
  operations.clear();
  events.clear();
  make()->start();
  ASSERT_TRUE(reaches(AutofixPhase::checking));
  // Starting records operations of its own, so the count is taken once checking has been reached.
  const size_t sentBefore = operations.size();
  // The revision is raised before the ready answer is scripted. Over the next 5 s that answer
  // would move the phase on if the controller did not compare its account with the current one.
  MyAPI::_raiseAccountRevision();
  backend->on("GET", "/services/12/autofix/f1",
              FakeResponse::json(200, stateBody("ready", {{"solution", {{"kind", "change_ip"}}}})));
  pumpFor(5s);
  EXPECT_EQ(controller->phase(), AutofixPhase::checking);
  EXPECT_EQ(operations.size(), sentBefore);
  EXPECT_FALSE(controller->deviceReport());
}

TEST_F(AutofixControllerTest, ADeadTunnelIsNotBroughtBackUnlessTheServerFoundAllInOrder) {
  // The VPN was on but its tunnel was dead, so bringing it back would restore a connection that
  // does not work. Both runs use these facts and differ only in the server's reason.
  facts.wasConnected = true;
  facts.tunnel = false;
  backend->on("GET", "/services/12/autofix/f1",
              FakeResponse::json(200, stateBody("no_solution", {{"reason", "node_broken"}})));
  make()->start();
  ASSERT_TRUE(reaches(AutofixPhase::noSolution, 10s));
  // The task is held in a variable while the clock runs, so the call has time to finish before
  // restores is read.
  auto restoring = controller->restoreIfNeeded();
  pumpFor(1s);
  EXPECT_EQ(restores, 0);
  controller->dispose();

  backend->on("GET", "/services/12/autofix/f1",
              FakeResponse::json(200, stateBody("no_solution", {{"reason", "all_ok"}})));
  make()->start();
  ASSERT_TRUE(reaches(AutofixPhase::noSolution, 10s));
  // all_ok is the one answer here that outweighs the dead tunnel: the server found no fault, so
  // the old connection may be brought back.
  EXPECT_TRUE(controller->serverAllOk());
  auto again = controller->restoreIfNeeded();
  pumpFor(1s);
  EXPECT_EQ(restores, 1);
  // Asking again must not reconnect a second time, so the controller remembers that it has
  // restored.
  auto once = controller->restoreIfNeeded();
  pumpFor(1s);
  EXPECT_EQ(restores, 1) << "restored once";
}

// The name is looked up by language, then English, then the plain city, then the region, and blank
// texts are passed over. "zh-Hant-TW" finds the entry under "cn", so that key counts as Chinese.
TEST(AutofixPlaceNameTest, LanguagesMatchByTheirFirstPart) {
  ScopedFakeScheduler clock;
  const auto controller = std::make_shared<AutofixController>("12", AutofixCallbacks{});
  AutofixPlace place;
  place.region = "hk-hkg";
  place.city = "Hong Kong";
  place.cityNames = {{"cn", "香港"}, {"en", " Hong Kong "}};
  EXPECT_EQ(controller->placeName(place, "zh-Hant-TW"), "香港");
  // There is no German name. The English one is trimmed of its spaces, which the comparison would
  // otherwise show.
  EXPECT_EQ(controller->placeName(place, "de"), "Hong Kong");
  place.cityNames.clear();
  EXPECT_EQ(controller->placeName(place, "de"), "Hong Kong");
  place.city = " ";
  // A city of one space counts as empty, so the region code is the last resort.
  EXPECT_EQ(controller->placeName(place, "de"), "hk-hkg");
  // Case and the separator, "_" or "-", do not matter: both sides reduce to "pt". Two empty
  // languages do not match, so a missing language cannot select a name.
  EXPECT_TRUE(AutofixController::sameLanguage("pt_BR", "PT-pt"));
  EXPECT_FALSE(AutofixController::sameLanguage("", ""));
}

// The default argument becomes a JSON null, which means that the service has no entry yet.
json pairedEntryOptions(json current = nullptr) {
  json body = fakes::pairEntrySampleOptions(12, "");
  body["current_entry"] = current;
  return body;
}

TEST_F(AutofixControllerTest, ARouteChangeGivesWayToBuyingAnEntryThroughCheckout) {
  // The options are already stored before the start, so the offer does not depend on a fetch.
  PairEntryWatch::instance().put(*EntryOptions::fromJson(pairedEntryOptions()));
  std::vector<AutofixPurchase> checkouts;
  callbacks.checkout = [&checkouts](AutofixPurchase purchase) {
    checkouts.push_back(purchase);
    return readyTask();
  };
  backend->on("GET", "/services/12/autofix/f1",
              FakeResponse::json(200, stateBody("ready", {{"solution", {{"kind", "change_ip"}}}})));
  make()->start();
  ASSERT_TRUE(reaches(AutofixPhase::ready, 10s));
  const auto first = controller->option(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, AutofixKind::splitBuy);
  // -1 marks an offer that is not in the server's list of solutions. It still stands at position 0
  // for the user, so option(0) and apply(0) both reach it.
  EXPECT_EQ(first->index, -1);
  controller->apply(0);
  ASSERT_TRUE(reaches(AutofixPhase::checkout));
  ASSERT_EQ(checkouts.size(), 1u);
  // Package and price come from the order in the stored options, not from the server's change_ip
  // solution.
  EXPECT_EQ(checkouts[0].packageId, "RU");
  EXPECT_EQ(checkouts[0].price, "299");
  // The server does not know this offer, so it must go to checkout alone; an apply request would
  // name a solution that does not exist there.
  EXPECT_TRUE(backend->requests("POST", "/services/12/autofix/f1/apply").empty());
}

TEST_F(AutofixControllerTest, EntryOptionsAreFetchedWithinTheirLimitAndKept) {
  // Fetching is behind this switch. It is forced for the test body only and goes back when the
  // variable leaves scope.
  TestModeSwitch::Force on{PairEntryWatch::enabled(), true};
  auto state = std::make_shared<fakes::PairEntryFakeState>();
  // Nothing is put into the watch here, unlike the test above, so the offer can only come from a
  // fetch made by the controller. That the options are kept is checked at the end.
  state->options["12"] = pairedEntryOptions();
  fakes::installPairEntryRoutes(*backend, state);
  backend->on("GET", "/services/12/autofix/f1",
              FakeResponse::json(200, stateBody("ready", {{"solution", {{"kind", "redeploy"}}}})));
  make()->start();
  ASSERT_TRUE(reaches(AutofixPhase::ready, 10s));
  EXPECT_EQ(controller->option(0)->kind, AutofixKind::splitBuy);
  EXPECT_TRUE(PairEntryWatch::instance().optionsFor("12"));
}

TEST_F(AutofixControllerTest, AnEntryAlreadyServingTheExitOrAnotherSolutionKeepsTheServersOrder) {
  PairEntryWatch::instance().put(
      *EntryOptions::fromJson(pairedEntryOptions({{"kind", "personal"}, {"state", "active"}})));
  backend->on("GET", "/services/12/autofix/f1",
              FakeResponse::json(200, stateBody("ready", {{"solution", {{"kind", "change_ip"}}}})));
  make()->start();
  ASSERT_TRUE(reaches(AutofixPhase::ready, 10s));
  EXPECT_EQ(controller->option(0)->kind, AutofixKind::changeIp);
}

TEST(AutofixPaidRoute, TheOfferFollowsTheOptions) {
  // fromJson is dereferenced without a check, so a body passed here has to be valid options even
  // when no offer is expected.
  const auto offer = [](json body) {
    return paidRussianRouteSolution(*EntryOptions::fromJson(body));
  };
  // Personal is the initial kind: its region, price and order group make the offer.
  const auto personal = offer(pairedEntryOptions());
  ASSERT_TRUE(personal);
  ASSERT_TRUE(personal->entry);
  EXPECT_EQ(personal->entry->region, "msk");
  EXPECT_EQ(personal->entry->city, "Moscow");
  EXPECT_EQ(personal->entry->country, "RU");
  EXPECT_EQ(personal->purchase->currency, "RUB");
  EXPECT_EQ(personal->reason, AutofixReason::addressBlocked);
  EXPECT_FALSE(personal->samePrice);
  EXPECT_TRUE(personal->recommended);

  // Shared by default with its promotion; no order: the region's code; no currency: "RUB".
  json shared = pairedEntryOptions();
  // Making shared the default moves the choice to options[1], so that option is the one edited
  // below.
  shared["default_kind"] = "shared";
  // Without an order there is no package id, and the region's code "spb" takes its place.
  shared["options"][1].erase("order");
  shared["options"][1]["promo"]["price"] = {{"amount", "75"}};
  shared["options"][1]["regions"] =
      json::array({{{"region", "spb"}, {"name_en", "St Petersburg"}}});
  const auto promoted = offer(shared);
  ASSERT_TRUE(promoted);
  EXPECT_EQ(promoted->purchase->packageId, "spb");
  EXPECT_EQ(promoted->purchase->price, "75");
  EXPECT_EQ(promoted->purchase->currency, "RUB");
  // The region has only an English name, so exactly one language is filled.
  EXPECT_EQ(promoted->entry->cityNames.size(), 1u);

  // Running, on trial or being set up, the entry exists or soon will, so it is not offered again.
  // In "grace" the offer returns, as the next check shows.
  for (const char* state : {"active", "trial", "trial_pending", "provisioning"})
    EXPECT_FALSE(offer(pairedEntryOptions({{"kind", "personal"}, {"state", state}}))) << state;
  EXPECT_TRUE(offer(pairedEntryOptions({{"kind", "personal"}, {"state", "grace"}})));
  json disabled = pairedEntryOptions();
  disabled["enabled"] = false;
  EXPECT_FALSE(offer(disabled));
  json unavailable = pairedEntryOptions();
  // All three kinds are switched off, since one that stayed available could be offered in place of
  // the default.
  unavailable["options"][0]["available"] = false;
  unavailable["options"][1]["available"] = false;
  unavailable["options"][2]["available"] = false;
  EXPECT_FALSE(offer(unavailable));
}

// These cases decide whether the entry options are worth asking for at all, so they look only at
// the server's state and the service id.
TEST(AutofixPaidRoute, OnlyARouteChangeOfAPaidServiceAsksForIt) {
  const auto stateOf = [](json extra) {
    json body = {{"fix_id", "f1"}, {"service_id", "12"}, {"status", "ready"}};
    body.update(extra);
    return *AutofixState::fromJson(RecordJson(body));
  };
  EXPECT_TRUE(autofixWantsPaidRoute(stateOf({{"solution", {{"kind", "change_ip"}}}}), "12"));
  // A ready state without a solution also asks, because the paid route may be the only thing left
  // to offer.
  EXPECT_TRUE(autofixWantsPaidRoute(stateOf(json::object()), "12"));
  EXPECT_FALSE(autofixWantsPaidRoute(stateOf({{"solution", {{"kind", "change_ip"}}}}), "free:1"));
  // A protocol change does not alter the route, so it keeps its place.
  EXPECT_FALSE(autofixWantsPaidRoute(stateOf({{"solution", {{"kind", "protocol"}}}}), "12"));
  EXPECT_FALSE(autofixWantsPaidRoute(stateOf({{"reason", "all_ok"}}), "12"));
  // The server already offers split_buy among its alternatives; adding another would show the same
  // purchase twice.
  EXPECT_FALSE(
      autofixWantsPaidRoute(stateOf({{"solution", {{"kind", "change_ip"}}},
                                     {"alternatives", json::array({{{"kind", "split_buy"}}})}}),
                            "12"));
}

}  // namespace
}  // namespace quelvo
