/*
 * Drives the check runs, the background passes and the address rules on a fake clock, with
 * scripted answers in place of the network. A test scripts outcomes by address, starts a task, and
 * lets the fixture's finish() move time on until the task is done. It then reads the returned run,
 * the addresses and limits the probe was asked for, and the events in the sink. Scripts, asked
 * addresses and events all last for the whole test, so later counts build on earlier runs and the
 * order of the steps matters.
 */
#include "features/nopay/checks/nopay_checks.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "features/nopay/events/nopay_events.h"
#include "features/nopay/nopay_config.h"
#include "features/nopay/state/nopay_clock.h"
#include "foundation/scheduler.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

// Outcomes per address, in order (the last one repeats); a hanging one times out at the limit.
class ScriptedHeadProbe : public NopayHeadProbe {
 public:
  // One scripted answer; when hang is set, the other fields are ignored.
  struct Step {
    bool ok = true;
    int64_t ms = 10;
    std::optional<std::string> err;
    bool hang = false;
  };
  static Step okIn(int64_t ms) { return {true, ms, std::nullopt, false}; }
  static Step failIn(int64_t ms, std::string err) { return {false, ms, std::move(err), false}; }
  static Step hangs() { return {false, 0, std::nullopt, true}; }

  // Replaces what was left of an earlier script for this address, but keeps the record of past
  // requests.
  void script(const std::string& url, std::vector<Step> steps) {
    scripts[url] = std::deque<Step>(steps.begin(), steps.end());
  }
  Task<NopayHeadOutcome> head(std::string url, Duration timeout) override {
    asked.emplace_back(url, timeout);
    // An address without a script answers well after 10 ms, so a test scripts just the ones it
    // wants to fail, hang or time.
    Step step = okIn(10);
    auto it = scripts.find(url);
    if (it != scripts.end() && !it->second.empty()) {
      step = it->second.front();
      // The last step stays in the queue and so repeats: {hang, ok} hangs once and then succeeds
      // on every later request.
      if (it->second.size() > 1) it->second.pop_front();
    }
    return answer(step, timeout);
  }
  // Answers at once with the preset speed and keeps the limit it was given; an unset mbps stands
  // for a failed measurement.
  Task<std::optional<int64_t>> speed(std::string, Duration timeout) override {
    speedTimeouts.push_back(timeout);
    return readyTask(mbps);
  }
  int askedOf(const std::string& url) const {
    int n = 0;
    for (const auto& [u, t] : asked) n += u == url ? 1 : 0;
    return n;
  }

  std::map<std::string, std::deque<Step>> scripts;
  std::vector<std::pair<std::string, Duration>> asked;
  std::vector<Duration> speedTimeouts;
  std::optional<int64_t> mbps;

 private:
  // A coroutine that takes its step by value, so its frame owns a copy after head() has returned.
  // A hanging step sleeps for the whole limit and reports that length as its time. Other steps
  // sleep for their own ms even when that is longer than the limit, so a script has to keep them
  // below it.
  static Task<NopayHeadOutcome> answer(Step step, Duration timeout) {
    const auto wait = step.hang ? timeout : Duration(std::chrono::milliseconds(step.ms));
    Task<void> waiting = sleep(wait);
    co_await waiting;
    if (step.hang) {
      co_return NopayHeadOutcome{
          false, std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count(), "timeout"};
    }
    co_return NopayHeadOutcome{step.ok, step.ms, step.err};
  }
};

class RecordingSink : public NopayEventSink {
 public:
  void log(std::string name, NopayJson props) override {
    events.emplace_back(std::move(name), std::move(props));
  }
  std::vector<std::pair<std::string, NopayJson>> events;
};

class NopayChecksTest : public ::testing::Test {
 protected:
  // The tunnel callback reads tunnelUp at the moment it is called, so a test can take the tunnel
  // down between two passes.
  NopayChecksTest()
      : probe(std::make_shared<ScriptedHeadProbe>()),
        checks(nopayClock, sink, probe, [this] { return readyTask(tunnelUp); }) {
    foreign = NopayCheckTargets::foreign();
  }

  template <class T>
  T finish(const Task<T>& t, Duration step = 10ms) {
    // At most 100000 steps, which is 1000 s of fake time at 10 ms each, so a task that never ends
    // fails the test instead of looping forever. Time moves in whole steps, and a measured span
    // can therefore overshoot slightly.
    for (int i = 0; i < 100000 && !t.done(); ++i) clock.advance(step);
    EXPECT_TRUE(t.done());
    return t.get();
  }
  Duration elapsedSince(std::chrono::microseconds start) const {
    return std::chrono::duration_cast<Duration>(nopayClock.monotonic() - start);
  }

  // Declared first, so the fake scheduler is in place before the checks are built and is destroyed
  // after them.
  ScopedFakeScheduler clock;
  NopayClock nopayClock;
  RecordingSink sink;
  std::shared_ptr<ScriptedHeadProbe> probe;
  bool tunnelUp = true;
  NopayChecks checks;
  // A copy of the foreign addresses, indexed by the tests to script each of the three separately.
  std::vector<std::string> foreign;
};

TEST_F(NopayChecksTest, ForeignSettlesOnTwoAnswersWhileTheThirdHangs) {
  probe->script(foreign[0], {ScriptedHeadProbe::okIn(120)});
  probe->script(foreign[1], {ScriptedHeadProbe::okIn(80)});
  probe->script(foreign[2], {ScriptedHeadProbe::hangs()});
  const auto start = nopayClock.monotonic();
  const NopayCheckRun run = finish(checks.run(NopayCheckRunKind::initial, 5s));
  // The answers at 80 and 120 ms settle the category; waiting for the hanging third would use up
  // its time limit first.
  EXPECT_LT(elapsedSince(start), 1s);
  // The time reported is the quicker of the two good answers, 80 and not 120.
  EXPECT_EQ(*run.result(NopayCheckCategory::foreign), (NopayCheckResult{true, 80, std::nullopt}));
  EXPECT_TRUE(run.passesPickFor(NopayMode::single));

  probe->script(foreign[0], {ScriptedHeadProbe::okIn(30)});
  probe->script(foreign[1], {ScriptedHeadProbe::failIn(50, "refused")});
  probe->script(foreign[2], {ScriptedHeadProbe::failIn(90, "dns")});
  const NopayCheckRun failed = finish(checks.run(NopayCheckRunKind::initial, 5s));
  // One good answer out of three is not enough. The failure carries the time of the last answer,
  // 90 ms, and the code of the first failure, "refused" at 50 ms.
  EXPECT_EQ(*failed.result(NopayCheckCategory::foreign), (NopayCheckResult{false, 90, "refused"}));
  EXPECT_FALSE(failed.passesPick());
}

TEST_F(NopayChecksTest, TwoTimeoutsRepeatACheckedPassAfterAPause) {
  const auto video = NopayCheckTargets::video();
  const auto social = NopayCheckTargets::social();
  probe->script(video, {ScriptedHeadProbe::hangs(), ScriptedHeadProbe::okIn(20)});
  probe->script(social, {ScriptedHeadProbe::hangs(), ScriptedHeadProbe::okIn(20)});
  const auto start = nopayClock.monotonic();
  const NopayCheckRun run = finish(checks.run(NopayCheckRunKind::change, 3s));
  // The hanging addresses use up the full 3 s, then comes a pause of 2.5 s before the second pass:
  // at least 5.5 s together.
  EXPECT_GE(elapsedSince(start), 3s + 2500ms);
  EXPECT_EQ(probe->askedOf(video), 2);
  EXPECT_TRUE(run.result(NopayCheckCategory::video)->ok);
  // Both passes end in a single event, marked as a retry.
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].first, "nopay_checks_result");
  EXPECT_EQ(sink.events[0].second.value("retry", false), true);
  EXPECT_EQ(sink.events[0].second.value("run", ""), "change");

  // A single failure repeats only while the tunnel is fresh.
  probe->script(video, {ScriptedHeadProbe::failIn(5, "reset")});
  // Makes the tunnel fresh again, so one failing category is enough for a second pass: two earlier
  // requests plus two give 4.
  checks.markConnected();
  finish(checks.run(NopayCheckRunKind::change, 3s));
  EXPECT_EQ(probe->askedOf(video), 4);
  // Ten seconds on, the tunnel is no longer fresh and the failure stands after one request, which
  // brings the count to 5.
  clock.advance(10s);
  finish(checks.run(NopayCheckRunKind::change, 3s));
  EXPECT_EQ(probe->askedOf(video), 5);
}

TEST_F(NopayChecksTest, ARelookedPassMarksASecondTimeoutUnchecked) {
  const auto video = NopayCheckTargets::video();
  probe->script(video, {ScriptedHeadProbe::hangs()});
  const NopayCheckRun run = finish(checks.run(NopayCheckRunKind::initial, 5s));
  // The foreign addresses are unscripted and answer well, so the lone video timeout is looked at
  // again. A second timeout is then reported as "unchecked" rather than "timeout".
  EXPECT_EQ(run.result(NopayCheckCategory::video)->err, "unchecked");
  ASSERT_EQ(probe->askedOf(video), 2);
  std::vector<Duration> videoLimits;
  for (const auto& [url, limit] : probe->asked) {
    if (url == video) videoLimits.push_back(limit);
  }
  // The second look gets a shorter limit than the first, and both are shorter than the 5 s given
  // to the run.
  EXPECT_EQ(videoLimits, (std::vector<Duration>{2200ms, 1200ms}));
  EXPECT_EQ(sink.events.back().second.value("retry", false), true);

  // Without a good foreign check nothing is relooked.
  for (const auto& url : foreign) probe->script(url, {ScriptedHeadProbe::failIn(5, "refused")});
  finish(checks.run(NopayCheckRunKind::afterSwitch, 5s));
  // Two requests from the run above plus a single one here.
  EXPECT_EQ(probe->askedOf(video), 3);
}

TEST_F(NopayChecksTest, BackgroundPassesWaitAndReportOnlyChanges) {
  checks.markConnected();
  finish(checks.backgroundPass());
  EXPECT_TRUE(probe->asked.empty());  // within 1.5 s of connecting
  // Gets past the wait after connecting, so that the next skipped pass can be put down to the
  // resume hold alone.
  clock.advance(2s);
  checks.holdAfterResume();
  clock.advance(1900ms);
  finish(checks.backgroundPass());
  EXPECT_TRUE(probe->asked.empty());  // within 2 s of coming back
  // Now 2.1 s after the resume, so both waits are over and the tunnel being down is what stops the
  // next pass.
  clock.advance(200ms);
  tunnelUp = false;
  finish(checks.backgroundPass());
  EXPECT_TRUE(probe->asked.empty());

  tunnelUp = true;
  finish(checks.backgroundPass());  // no last results: nothing to compare, nothing reported
  EXPECT_FALSE(probe->asked.empty());
  EXPECT_TRUE(sink.events.empty());
  finish(checks.backgroundPass());  // unchanged
  EXPECT_TRUE(sink.events.empty());
  // A category that was good in the last pass now fails; that change is what gets reported.
  probe->script(NopayCheckTargets::messenger(), {ScriptedHeadProbe::failIn(5, "reset")});
  finish(checks.backgroundPass());
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].second["messenger"]["err"], "reset");

  checks.finish();
  ASSERT_EQ(sink.events.size(), 2u);
  const NopayJson& final = sink.events[1].second;
  EXPECT_EQ(final["run"], "final");
  // Three passes really ran. The ones skipped for a wait or for the tunnel are not counted.
  EXPECT_EQ(final["runs"], 3);
  EXPECT_EQ(final["fails"], (NopayJson{{"messenger", 1}}));
  // The final entry holds just ok and ms; the error code stays in the earlier event.
  EXPECT_EQ(final["messenger"], (NopayJson{{"ok", false}, {"ms", 0}}));
  checks.finish();  // nothing since the report
  EXPECT_EQ(sink.events.size(), 2u);
}

TEST_F(NopayChecksTest, TheTimerRunsPassesEveryMinuteUntilFinish) {
  checks.startBackground();
  clock.advance(59s);
  // Starting the timer does not run a pass at once; the first one comes after a full minute.
  EXPECT_TRUE(probe->asked.empty());
  clock.advance(1s);
  EXPECT_FALSE(probe->asked.empty());
  // Another 3 s in small steps lets the pass that has begun finish, so the count taken next is
  // stable.
  for (int i = 0; i < 300; ++i) clock.advance(10ms);
  const size_t asked = probe->asked.size();
  checks.finish();
  // Two more periods would have brought further requests if finish() had left the timer running.
  clock.advance(120s);
  EXPECT_EQ(probe->asked.size(), asked);
}

TEST_F(NopayChecksTest, LocalDirectAndSpeed) {
  checks.configure("de", true, true);
  probe->mbps = 42;
  const NopayCheckRun run = finish(checks.run(NopayCheckRunKind::initial, 5s));
  // Inside a run the speed check gets 1.5 s, half of what a measurement on its own is given.
  EXPECT_EQ(probe->speedTimeouts, std::vector<Duration>{1500ms});
  EXPECT_EQ(run.mbps, 42);
  ASSERT_TRUE(run.result(NopayCheckCategory::localDirect));
  // The confirm data carries the local check under two keys, while the event is checked for
  // "ru_direct" alone.
  const auto confirm = run.confirmChecks();
  EXPECT_TRUE(confirm.contains("local_direct"));
  EXPECT_TRUE(confirm.contains("ru_direct"));
  const NopayJson& props = sink.events.back().second;
  EXPECT_TRUE(props.contains("ru_direct"));
  EXPECT_EQ(props["speed"]["mbps"], 42);

  // An http check address is not used; a country outside the table gives no check.
  checks.configure("ZW", true);
  checks.setCheckUrl("http://news.example/");
  EXPECT_FALSE(checks.directTarget());
  // Spaces around the address are trimmed before it is used.
  checks.setCheckUrl(" https://news.example/ ");
  EXPECT_EQ(checks.directTarget(), "https://news.example/");
  // Also every other spelling the system resolver reads as this machine or its link, and any
  // address with user information (which '@' ends it is read differently by different parsers).
  for (const char* local :
       {"https://127.0.0.1/", "https://[::1]:8443/", "https://localhost/", "https://169.254.1.1/",
        "https://127.1/", "https://2130706433/", "https://0x7f.0.0.1/", "https://0/",
        "https://localhost./", "https://[::ffff:127.0.0.1]/", "https://[::ffff:a9fe:101]/",
        "https://[::]/", "https://@w@localhost", "https://user@news.example/"}) {
    checks.setCheckUrl(local);
    EXPECT_FALSE(checks.directTarget()) << local;
  }
  // A NUL or line break inside would cut the address early: it is refused whole.
  for (const std::string& broken : {std::string("https://news.example/\0.localhost", 32),
                                    std::string("https://news.example/a\nb")}) {
    // The explicit length of 32 keeps the NUL and its tail in the string (21 + 1 + 10 characters);
    // built from the literal alone it would end at the NUL.
    checks.setCheckUrl(broken);
    EXPECT_FALSE(checks.directTarget()) << broken;
  }
  // With no check address and no table entry for the country there is no target, so the run leaves
  // the category out instead of failing it.
  checks.setCheckUrl(std::nullopt);
  const NopayCheckRun without = finish(checks.run(NopayCheckRunKind::initial, 5s));
  EXPECT_FALSE(without.result(NopayCheckCategory::localDirect));
  EXPECT_FALSE(without.confirmChecks().contains("ru_direct"));
  EXPECT_EQ(probe->speedTimeouts.size(), 1u);  // configure without speed turned it off
}

TEST(NopayCheckRunTest, WhatAPickNeeds) {
  const NopayCheckResult ok{true, 5, std::nullopt};
  const NopayCheckResult bad{false, 5, "timeout"};
  using C = NopayCheckCategory;
  struct Case {
    NopayCheckResults results;
    bool single;
    bool pair;
  };
  // A pair needs just the foreign check. For a single, a messenger result decides when there is
  // one: a good one outweighs the failed social check in case 3, while without it the same failure
  // blocks the pick in case 2. Categories that were not checked do not count against a pick.
  const std::vector<Case> cases = {
      {{{C::foreign, ok}, {C::messenger, ok}}, true, true},
      {{{C::foreign, ok}, {C::messenger, bad}}, false, true},
      {{{C::foreign, ok}, {C::video, ok}, {C::social, bad}}, false, true},
      {{{C::foreign, ok}, {C::video, ok}, {C::social, bad}, {C::messenger, ok}}, true, true},
      {{{C::foreign, ok}}, true, true},
      {{{C::foreign, bad}, {C::video, ok}}, false, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    NopayCheckRun run;
    run.results = cases[i].results;
    EXPECT_EQ(run.passesPickFor(NopayMode::single), cases[i].single) << i;
    EXPECT_EQ(run.passesPickFor(NopayMode::pair), cases[i].pair) << i;
  }
  // Video and social must both be bad to look like an outage; one good answer rules it out.
  EXPECT_TRUE(NopayChecks::looksLikeOutage({{C::video, bad}, {C::social, bad}}));
  EXPECT_FALSE(NopayChecks::looksLikeOutage({{C::video, bad}, {C::social, ok}}));
}

TEST(NopayCheckRunTest, TypedSites) {
  // Empty, blank, too long, with a space inside, with another scheme, and with user information.
  const std::vector<std::string> refused = {
      "", "   ", std::string(201, 'a'), "exa mple.org", "ftp://example.org", "https://u:p@x.org"};
  for (const auto& text : refused) {
    EXPECT_FALSE(NopayChecks::parseCustomAddress(text)) << text;
  }
  // The text is trimmed and gets https when no scheme was typed. A typed http is kept, unlike in
  // setCheckUrl, which refuses it.
  EXPECT_EQ(NopayChecks::parseCustomAddress(" example.org "), "https://example.org");
  EXPECT_EQ(NopayChecks::parseCustomAddress("http://example.org/x"), "http://example.org/x");
}

TEST_F(NopayChecksTest, ACustomCheckLogsAndABadAddressDoesNot) {
  // A refused address still finishes the task with a result, coded "other", so the caller needs no
  // separate error path.
  EXPECT_EQ(finish(checks.checkCustom("ftp://x")), (NopayCheckResult{false, 0, "other"}));
  EXPECT_TRUE(sink.events.empty());
  const auto result = finish(checks.checkCustom("example.org"));
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(probe->asked.back(), (std::pair<std::string, Duration>{"https://example.org", 3s}));
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].first, "nopay_custom_check");
}

TEST_F(NopayChecksTest, ASpeedMeasurementLogsOnlyAKnownSpeed) {
  NopaySpeedProbe once(probe, sink, nopayClock);
  // No speed is set yet, so the measurement ends empty and leaves no event.
  EXPECT_FALSE(finish(once.measure()));
  EXPECT_TRUE(sink.events.empty());
  probe->mbps = 17;
  EXPECT_EQ(finish(once.measure()), 17);
  EXPECT_EQ(probe->speedTimeouts, (std::vector<Duration>{3s, 3s}));
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].second["run"], "change");
  EXPECT_EQ(sink.events[0].second["speed"], (NopayJson{{"mbps", 17}}));
}

TEST(NopayCheckTargetsTest, TheTableAndTheOrigin) {
  const auto& table = NopayConfig::builtIn().checks.localDirect;
  ASSERT_EQ(table.size(), 29u);
  // The first and last rows pin the order of the table as well as its size.
  EXPECT_EQ(table.front().first, "RU");
  EXPECT_EQ(table.back().first, "CN");
  EXPECT_NE(NopayConfig::builtIn().checks.speed.find("bytes=3000000"), std::string::npos);
  const auto moved =
      NopayConfig::fromEnvironment([](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "QUELVO_NOPAY_CHECKS_ORIGIN") return "https://127.0.0.1:8443";
        return std::nullopt;
      });
  // The new origin replaces scheme, host and port, while path and query stay as they were.
  EXPECT_EQ(moved.checks.speed, "https://127.0.0.1:8443/__down?bytes=3000000");
  EXPECT_EQ(moved.checks.localDirect[0].second, "https://127.0.0.1:8443/");
  // Moving the checks to a loopback origin does not by itself allow local targets.
  EXPECT_FALSE(moved.allowLocalTargets);
}

}  // namespace
}  // namespace quelvo
