// Route changes of the live trial engine over the real trial: the fake trial backend on loopback,
// the fake daemon's trial methods, on the fake clock.
#include <gtest/gtest.h>

#include "features/nopay/home/nopay_live_engine.h"
#include "services/location_rtt_cache/location_rtt_cache.h"
#include "support/nopay/nopay_test_runtime.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using std::chrono::seconds;

// The runtime is built from the world and refers to it, so world is declared first: members are
// made in that order and destroyed in reverse, which keeps the world alive until rt is gone.
class NopayLiveRoutesTest : public ::testing::Test {
 protected:
  NopayTestWorld world;
  std::unique_ptr<NopayTestRuntime> rt = std::make_unique<NopayTestRuntime>(world);
  // Points the engine at the trial's key source on each access. The pointer is raw and rt->trial
  // keeps ownership, so tests reach the engine through here and not through rt.
  NopayLiveEngine& e() {
    NopayLiveEngine& engine = rt->engine();
    engine.keys = rt->trial->keys.get();
    return engine;
  }

  // Fake time moves a millisecond a turn, so the tunnel's limits outlast a slow daemon answer.
  template <class T>
  T finish(const Task<T>& task, Duration step = Duration(1)) {
    // Turns the loop and moves fake time by step until the task is done, with a limit of 600
    // seconds. Timeouts inside the engine therefore pass without real waiting.
    EXPECT_TRUE(world.pumpMoving([&] { return task.done(); }, seconds(600), step));
    return task.get();
  }
  // Returns nothing because gtest's ASSERT macros need a void function. A failed assertion leaves
  // this helper, not the test that called it.
  void started() {
    const NopayStartResult result = finish(e().start("attempt-1", false));
    ASSERT_EQ(result.kind, NopayStartResultKind::connected);
  }
  // Looks through the events logged so far, not just the newest. Without a detail, the place and
  // code decide; with one, an event that differs only in its detail does not count.
  bool hasError(const std::string& where, const std::string& code,
                std::optional<std::string> detail = std::nullopt) {
    for (const NopayJson& p : rt->events->named("nopay_error")) {
      if (p.value("where", "") != where || p.value("err_code", "") != code) continue;
      if (!detail || p.value("error_detail", "") == *detail) return true;
    }
    return false;
  }
  // Lays extra over a fresh copy of the fake trial's status, replacing whole top-level keys, then
  // has the controller read it. A second call starts from the trial's own status again, so keys
  // from the first overlay are gone unless repeated.
  void statusOnServer(const NopayJson& extra) {
    NopayJson status = world.trial->status();
    for (const auto& [key, value] : extra.items()) status[key] = value;
    world.backend.on("GET", "/nopay/status", [status](const FakeRequest&) {
      return FakeResponse::success({{"status", status}});
    });
    finish(rt->controller->refreshStatus());
  }
  NopayLocationOption netherlands() {
    NopayLocationOption o;
    o.id = "s-nl-1";
    o.country = "NL";
    o.countryName = "Netherlands";
    o.cityName = "Amsterdam";
    return o;
  }
  size_t switches() { return world.requests("/nopay/switch"); }
};

TEST_F(NopayLiveRoutesTest, ASingleSwitchRotatesTheKeyBringsTheTunnelUpAndConfirms) {
  started();
  // Starting the trial may already have asked for keys and confirmed, so both counts are taken
  // here and compared as differences.
  const size_t keys = world.daemonCalls("trial_key");
  const size_t confirms = world.requests("/nopay/confirm");
  Task<bool> switching = e().switchTo(netherlands());
  // Nothing has been pumped since switchTo was called, so the target and the connecting look must
  // be set before its first wait.
  ASSERT_TRUE(e().view().switchingTo);
  EXPECT_EQ(e().view().switchingTo->countryName, "Netherlands");
  EXPECT_EQ(e().view().tunnelLook, NopayTunnelLook::connecting);
  EXPECT_TRUE(finish(switching));

  EXPECT_GT(world.daemonCalls("trial_key"), keys);
  const auto sent = world.backend.requests("POST", "/nopay/switch");
  ASSERT_EQ(sent.size(), 1u);
  const NopayJson body = sent.back().json();
  EXPECT_EQ(body.value("kind", ""), "exit");
  EXPECT_EQ(body.value("reason", ""), "user");
  EXPECT_EQ(body.value("cid", ""), "s-nl-1");
  EXPECT_FALSE(body.value("key_id", "").empty());
  // rfind with position 0 equals 0 only when the text starts with the given prefix.
  EXPECT_EQ(body.value("public_key", "").rfind("ssh-ed25519 ", 0), 0u);
  // The chosen option carries no exit rank, so the field has to be left out of the body, not sent
  // as zero or null.
  EXPECT_FALSE(body.contains("exit_rank"));
  // 36 characters is the length of a UUID written with its hyphens.
  EXPECT_EQ(body.value("request_id", "").size(), 36u);
  EXPECT_EQ(world.requests("/nopay/confirm"), confirms + 1);

  const auto logged = rt->events->named("nopay_route_switched");
  ASSERT_EQ(logged.size(), 1u);
  // "from" is the exit the engine held, whatever the answer calls it; "to" is the answer's.
  EXPECT_EQ(logged[0].value("from", ""), "Germany \u00b7 Frankfurt");
  EXPECT_EQ(logged[0].value("to", ""), "Netherlands");
  EXPECT_EQ(logged[0].value("reason", ""), "user");
  // The fallback is true, so an event without the auto field fails here instead of passing as
  // false.
  EXPECT_EQ(logged[0].value("auto", true), false);
  EXPECT_FALSE(e().view().switchingTo);
  EXPECT_EQ(e().view().tunnelLook, NopayTunnelLook::connected);
}

// An answer that names no place is logged with the option's id as "to".
TEST_F(NopayLiveRoutesTest, ASwitchWithoutNamesLogsTheEnginesLabels) {
  started();
  // This answer has no "changed" block, so there is no place name to take from it.
  world.backend.on("POST", "/nopay/switch",
                   FakeResponse::success(world.trial->connectAnswer(
                       {{"request_id", "switch-3"}, {"mode", "single"}})));
  EXPECT_TRUE(finish(e().switchTo(netherlands())));
  const auto logged = rt->events->named("nopay_route_switched");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].value("from", ""), "Germany \u00b7 Frankfurt");
  EXPECT_EQ(logged[0].value("to", ""), "s-nl-1");
}

TEST_F(NopayLiveRoutesTest, NoSwitchLeftSendsNothing) {
  started();
  statusOnServer({{"switches_left", 0}, {"switches_unlimited", false}});
  const size_t keys = world.daemonCalls("trial_key");
  EXPECT_FALSE(finish(e().switchTo(netherlands())));
  EXPECT_EQ(switches(), 0u);
  // An unchanged count shows that the refusal comes before a key is asked for, not just before the
  // request.
  EXPECT_EQ(world.daemonCalls("trial_key"), keys);
}

// A too-soon refusal arms the throttle from its retry-after, held within 1..600 s; the next
// switch answers false at once with the time left.
TEST_F(NopayLiveRoutesTest, ATooSoonRefusalArmsTheThrottle) {
  struct Case {
    std::optional<std::string> retryAfter;
    int64_t waitS;
  };
  started();
  // With no header the wait is the default 10 s; "0" is raised to 1 s and "3600" is cut to 600 s.
  for (const Case& c : {Case{std::nullopt, 10}, Case{"0", 1}, Case{"3600", 600}}) {
    SCOPED_TRACE(c.retryAfter.value_or("none"));
    // Clears the throttle left by the previous case; otherwise this round's first switch would be
    // answered locally and never reach the refusal set up below.
    e().switchWaitUntil.reset();
    e().switchWaitCode.reset();
    FakeResponse refused = FakeResponse::refusal(429, "Too soon");
    if (c.retryAfter) refused.headers.emplace_back("Retry-After", *c.retryAfter);
    world.backend.on("POST", "/nopay/switch", refused);
    const size_t before = switches();
    EXPECT_FALSE(finish(e().switchTo(netherlands())));
    EXPECT_EQ(switches(), before + 1);
    EXPECT_EQ(e().switchWaitCode, "rate_limited");
    ASSERT_TRUE(e().view().switchWaitSeconds);
    // Fake time moves on while the switch finishes, so the seconds left may be one short of the
    // full wait.
    EXPECT_NEAR(static_cast<double>(*e().view().switchWaitSeconds), c.waitS, 1.0);
    EXPECT_TRUE(hasError("switch_wait", "rate_limited"));

    EXPECT_FALSE(finish(e().switchTo(netherlands())));
    // The count stays where the first try left it, so the second switch was refused without a
    // request. It still logs its own switch_wait event, whose detail starts with "switch:".
    EXPECT_EQ(switches(), before + 1);
    const auto errors = rt->events->named("nopay_error");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().value("where", ""), "switch_wait");
    EXPECT_EQ(errors.back().value("error_detail", "").rfind("switch:", 0), 0u);
    // The failed switch read the old tunnel, which still runs.
    EXPECT_EQ(e().view().stage, NopayHomeStage::running);
    // hasError searches the whole log, so an event from this case would otherwise satisfy the
    // check in the next one.
    rt->events->logged.clear();
  }
}

TEST_F(NopayLiveRoutesTest, ASwitchLimitRefusalArmsNothing) {
  started();
  // The status is 429 as in the throttle test, but the code is switch_limit. The code has to
  // decide: waiting does not help when no switches are left, so no wait is armed and the error is
  // logged under "switch".
  world.backend.on("POST", "/nopay/switch",
                   FakeResponse::refusal(429, "No switches left", "switch_limit"));
  EXPECT_FALSE(finish(e().switchTo(netherlands())));
  EXPECT_FALSE(e().switchWaitUntil);
  EXPECT_FALSE(e().view().switchWaitSeconds);
  EXPECT_TRUE(hasError("switch", "switch_limit"));
  EXPECT_FALSE(hasError("switch_wait", "switch_limit"));
}

// The first try may have gone through the old tunnel: it is stopped and the switch is sent once
// more with the longer limit.
TEST_F(NopayLiveRoutesTest, ATimedOutSwitchStopsTheTunnelAndRetriesOnce) {
  started();
  const NopayJson answer = [&] {
    NopayJson a = world.trial->connectAnswer({{"request_id", "switch-2"}, {"mode", "single"}});
    a["reconnect_required"] = true;
    a["changed"] = {{"from", "Germany"}, {"to", "Netherlands"}};
    return a;
  }();
  // A hanging response never answers, so only the engine's own time limit can end the first try.
  FakeResponse hang;
  hang.kind = FakeResponse::Kind::Hang;
  world.backend.onSequence("POST", "/nopay/switch", {hang, FakeResponse::success(answer)});
  const size_t stops = world.daemonCalls("trial_stop");
  // Two limits may have to pass here, so time moves 5 ms a turn and fewer turns are needed.
  EXPECT_TRUE(finish(e().switchTo(netherlands()), Duration(5)));
  EXPECT_EQ(switches(), 2u);
  // One stop more than before: the tunnel goes down between the two tries and is not stopped again
  // after the second succeeds.
  EXPECT_EQ(world.daemonCalls("trial_stop"), stops + 1);
  EXPECT_TRUE(hasError("switch", "timeout", "retry_without_tunnel"));
}

TEST_F(NopayLiveRoutesTest, SinglePlacesComeFastestFirstThenNewCountriesOfEntriesAndExits) {
  started();
  // The cache is loaded before the sample is recorded, so the 50 ms for "r-cached" is in memory
  // when the options are sorted.
  Task<void> loading = LocationRttCache::load();
  world.pump([&] { return loading.done(); });
  LocationRttCache::record("r-cached", 50, "test");

  NopayStart start = *rt->feed->start();
  const auto single = [](std::string cid, std::string country, std::string region,
                         std::optional<int64_t> hint) {
    Candidate c;
    c.cid = std::move(cid);
    c.host = "127.0.0.1";
    c.country = std::move(country);
    c.countryName = c.country + " name";
    c.region = std::move(region);
    c.rttHintMs = hint;
    return c;
  };
  // A cached time for the region beats the hint: s-de-1 counts as 50 ms despite its hint of 900.
  // Then come s-quick at 100 and s-slow at 300, and s-unknown, with no time at all, goes last.
  // Both German places stay, since singles are not merged by country.
  start.singles = {single("s-slow", "DE", "", 300), single("s-unknown", "NL", "", std::nullopt),
                   single("s-de-1", "SE", "r-cached", 900), single("s-quick", "de", "", 100)};
  EntryCandidate known;
  known.cid = "e-de";
  known.country = "DE";
  // Germany is already covered by the singles, so the entry e-de is not offered itself, but its
  // exits can add a country. x-pl brings Poland; x-pl-2 is dropped because "pl" and "PL" are the
  // same country.
  known.exits = {ExitOption{"x-pl", 1, "PL", "Poland", std::nullopt, true},
                 ExitOption{"x-pl-2", 2, "pl", "Poland", std::nullopt, std::nullopt}};
  EntryCandidate fresh;
  fresh.cid = "e-fi";
  fresh.country = "FI";
  fresh.label = "Finland";
  // Finland is new, so the entry e-fi is offered. Its exit x-se is not, because s-de-1 already
  // stands for SE.
  fresh.exits = {ExitOption{"x-se", 1, "SE", "Sweden", std::nullopt, std::nullopt}};
  start.entries = {known, fresh};
  rt->feed->onStart(start);

  const std::vector<NopayLocationOption> options = finish(e().locationOptions());
  std::vector<std::string> ids;
  for (const auto& o : options) ids.push_back(o.id);
  EXPECT_EQ(ids,
            (std::vector<std::string>{"s-de-1", "s-quick", "s-slow", "s-unknown", "x-pl", "e-fi"}));
  ASSERT_EQ(options.size(), 6u);
  EXPECT_TRUE(options[0].recommended);
  EXPECT_TRUE(options[0].current);  // the running exit
  EXPECT_FALSE(options[1].recommended);
  // The true at the end of x-pl's ExitOption arrives here as ruOpen. It does not make the place
  // recommended.
  EXPECT_TRUE(options[4].ruOpen);
  EXPECT_FALSE(options[4].recommended);
  EXPECT_EQ(options[5].label, "Finland");
}

TEST_F(NopayLiveRoutesTest, APairListsTheCurrentEntrysExitsAndPairOnWhenPairedSendsNothing) {
  started();
  // The status alone turns the running trial into a pair, with entry e-fi-1 and exit x-de-1. The
  // list then holds that entry's exits and none of the single places.
  statusOnServer({{"mode", "pair"},
                  {"entry", {{"cid", "e-fi-1"}, {"country", "FI"}, {"country_name", "Finland"}}},
                  {"exit", {{"cid", "x-de-1"}, {"rank", 1}, {"country", "DE"}}},
                  {"pair_switch", {{"country", "RU"}, {"entry_country", "FI"}, {"home", false}}}});
  const std::vector<NopayLocationOption> options = finish(e().locationOptions());
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(options[0].id, "x-de-1");
  EXPECT_EQ(options[0].rank, 1);
  EXPECT_TRUE(options[0].recommended);
  EXPECT_TRUE(options[0].current);

  // Turning the pair on while already paired counts as success, so the answer is true although no
  // request goes out.
  EXPECT_TRUE(finish(e().setPairEntry(true)));
  EXPECT_EQ(switches(), 0u);
  // Without the pair switch offered nothing is asked either.
  statusOnServer({{"mode", "single"}});
  EXPECT_FALSE(finish(e().setPairEntry(true)));
  EXPECT_EQ(switches(), 0u);
}

// pairKeepingExit is static and works on the list it is given, so no trial is started.
TEST_F(NopayLiveRoutesTest, PairOnKeepsTheExitCountry) {
  const std::vector<EntryCandidate> entries = [] {
    EntryCandidate a;
    a.cid = "e-a";
    a.exits = {ExitOption{"x-1", 1, "NL", "", std::nullopt, std::nullopt}};
    EntryCandidate b;
    b.cid = "e-b";
    b.exits = {ExitOption{"x-2", 1, "SE", "", std::nullopt, std::nullopt},
               ExitOption{"x-3", 2, "de", "", std::nullopt, std::nullopt}};
    return std::vector<EntryCandidate>{a, b};
  }();
  // The wanted country is trimmed and compared without regard to case, so " DE " matches "de".
  // That is the second exit of e-b, and the result is the entry's id with the exit's rank, 2.
  EXPECT_EQ(NopayLiveEngine::pairKeepingExit(entries, " DE "),
            std::make_pair(std::string("e-b"), int64_t{2}));
  EXPECT_FALSE(NopayLiveEngine::pairKeepingExit(entries, "PL"));
  // Blanks trim down to nothing, and an empty country matches no exit.
  EXPECT_FALSE(NopayLiveEngine::pairKeepingExit(entries, "  "));
}

TEST_F(NopayLiveRoutesTest, AFailedToggleReadsTheOldTunnelAndLogsItsEvent) {
  started();
  // This refusal stays in place for the whole test, so the local_direct change below meets it too.
  world.backend.on("POST", "/nopay/switch",
                   FakeResponse::refusal(409, "Wrong state", "wrong_state"));
  EXPECT_FALSE(finish(e().setIpv6(true)));
  EXPECT_TRUE(hasError("ipv6", "wrong_state"));
  const auto toggled = rt->events->named("nopay_ipv6_toggled");
  ASSERT_EQ(toggled.size(), 1u);
  EXPECT_EQ(toggled[0].value("ok", true), false);
  EXPECT_EQ(toggled[0].value("err_code", ""), "wrong_state");
  // A failed change must not leave the engine marked as turning on; the view goes back to what the
  // old tunnel shows.
  EXPECT_FALSE(e().turningOn);
  EXPECT_EQ(e().view().stage, NopayHomeStage::running);

  // A tunnel that went down meanwhile shows as off after the failed change.
  finish(rt->platform.native->stopTrial());
  // The tunnel was stopped straight at the platform, past the engine. The failed change makes the
  // engine read the tunnel again, and the view moves from running to vpnOff.
  EXPECT_FALSE(finish(e().setLocalDirect(true)));
  EXPECT_TRUE(hasError("local_direct", "wrong_state"));
  EXPECT_EQ(e().view().stage, NopayHomeStage::vpnOff);
}

}  // namespace
}  // namespace quelvo::testing
