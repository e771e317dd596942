/*
 * Runs the node watch, the family watch and the premium start setting on a fake clock, with
 * scripted callbacks in place of the network and the tunnel. The node watch compares the node a
 * service reports with a stored baseline, confirms a difference 20 s later and then follows it; it
 * also checks on a 120 s tick. The family watch acts on a change seen in two observations in a
 * row. Node watch tests fill the fixture's fields, call build(), advance the clock and read what
 * was asked, followed or dropped.
 */
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/watches/server_family_watch.h"
#include "services/my_vpn/watches/server_node_watch.h"
#include "services/prefs/prefs.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

class WatchTest : public ::testing::Test {
 protected:
  WatchTest() { Prefs::resetForTest(); }
  ~WatchTest() override {
    // The watch is let go first, then due work drains while the members its callbacks use still
    // exist, and the preferences are reset last.
    watch.reset();
    clock.runUntilIdle();
    Prefs::resetForTest();
  }

  // The node watch over scripted answers: `nodes` is served in order, the last one repeating.
  void build() {
    // The callbacks read the fixture's fields when they are called, so a test can change `live`,
    // `lifecycle` or `answers` after build().
    ServerNodeWatchParts parts;
    parts.revision = [this](std::string serviceId, KestrixNodeRevisionArgs args) {
      asked.push_back(serviceId + (args.fresh ? " fresh" : ""));
      // With three answers the fourth request reads index 2 again. The list must hold at least one
      // answer, or at() throws.
      KestrixNodeRevision answer = answers.at(std::min(next, answers.size() - 1));
      ++next;
      return readyTask(answer);
    };
    parts.follow = [this](std::string serviceId) {
      followed.push_back(serviceId);
      return readyTask(followWorks);
    };
    parts.live = [this](std::string) { return readyTask(live); };
    parts.idle = [this](std::string serviceId) {
      idled.push_back(serviceId);
      return readyTask();
    };
    parts.owner = [this] { return ownerNow; };
    parts.runningHost = [this](std::string) { return readyTask(runningHost); };
    parts.lifecycle = [this] { return lifecycle; };
    parts.holdingAppTraffic = [] { return false; };
    watch = std::make_shared<ServerNodeWatch>(std::move(parts));
  }
  static KestrixNodeRevision node(const char* name, int status = 200) {
    return {std::string("203.0.113.7"), std::string(name), status};
  }
  // Expects the task to finish without the clock moving. A check that waits for its confirmation
  // has to be started first, the clock advanced, and the task then handed in here.
  void run(Task<void> task) {
    clock.runUntilIdle();
    ASSERT_TRUE(task.done());
    task.get();
  }
  std::optional<std::string> baseline() {
    Prefs* prefs = Prefs::current();
    return prefs ? prefs->getString(kServerNodeWatchPref) : std::nullopt;
  }

  // Declared before the watch and so destroyed after it.
  ScopedFakeScheduler clock;
  std::shared_ptr<ServerNodeWatch> watch;
  std::vector<KestrixNodeRevision> answers;
  size_t next = 0;
  std::vector<std::string> asked;
  std::vector<std::string> followed;
  std::vector<std::string> idled;
  bool followWorks = true;
  bool live = true;
  std::optional<std::string> runningHost;
  std::optional<AppLifecycleState> lifecycle;
  std::string ownerNow = "acc-1";
};

TEST_F(WatchTest, NodeWatchTable) {
  struct Case {
    const char* what;
    std::vector<KestrixNodeRevision> answers;
    std::optional<std::string> runningHost;
    size_t follows;
  };
  const Case cases[] = {
      {"same host at connect: baseline, no follow", {node("A")}, "203.0.113.7", 0},
      {"another host at connect: follow after 20 s", {node("A")}, "198.51.100.9", 1},
      {"another host that reverts within 20 s", {node("A"), node("B")}, "198.51.100.9", 0},
  };
  for (const auto& c : cases) {
    Prefs::resetForTest();
    answers = c.answers;
    next = 0;
    followed.clear();
    runningHost = c.runningHost;
    build();
    auto connecting = watch->noteConnected("42");
    // Stops one second short of the confirmation, where a follow that came too early would show.
    clock.advance(19s);
    EXPECT_TRUE(followed.empty()) << c.what;
    clock.advance(1s);
    run(std::move(connecting));
    EXPECT_EQ(followed.size(), c.follows) << c.what;
    if (c.follows > 0 || c.answers.size() == 1) {
      EXPECT_EQ(baseline().value_or(""), R"({"service":"42","node":"A","owner":"acc-1"})")
          << c.what;
    }
  }

  // A change on a later tick that reverts within 20 s is not followed.
  Prefs::resetForTest();
  answers = {node("A"), node("B"), node("A")};
  next = 0;
  followed.clear();
  // With no running host to compare, the connect just takes A as the baseline.
  runningHost.reset();
  build();
  run(watch->noteConnected("42"));
  clock.advance(120s);  // the tick asks B, then confirms with A after 20 s
  clock.advance(20s);
  EXPECT_EQ(asked.back(), "42 fresh");
  EXPECT_TRUE(followed.empty());
}

TEST_F(WatchTest, TheSavedBaselineCountsOnlyForItsOwner) {
  struct Case {
    const char* stored;
    const char* owner;
    bool used;
  };
  // A missing or null owner matches only the empty account, while a number matches none. Service
  // and node must be strings, and a text that does not parse counts as no baseline.
  const Case cases[] = {
      {R"({"service":"42","node":"A","owner":"acc-1"})", "acc-1", true},
      {R"({"service":"42","node":"A","owner":"acc-2"})", "acc-1", false},
      {R"({"service":"42","node":"A"})", "acc-1", false},
      {R"({"service":"42","node":"A"})", "", true},
      {R"({"service":"42","node":"A","owner":null})", "", true},
      {R"({"service":"42","node":"A","owner":7})", "", false},
      {R"({"service":42,"node":"A","owner":"acc-1"})", "acc-1", false},
      {R"({"service":"42","node":false,"owner":"acc-1"})", "acc-1", false},
      {"not json", "acc-1", false},
  };
  for (const auto& c : cases) {
    Prefs::resetForTest({{kServerNodeWatchPref, std::string(c.stored)}});
    answers = {node("A")};
    next = 0;
    asked.clear();
    ownerNow = c.owner;
    build();
    run(watch->observe(std::nullopt));  // no active service: only the baseline names one
    // One request means the baseline supplied the service to ask about. It reports the stored node
    // A, so no confirmation follows.
    EXPECT_EQ(asked.size(), c.used ? 1u : 0u) << c.stored << " for '" << c.owner << "'";
  }
}

TEST_F(WatchTest, ANotFoundServiceIsLeftAloneForHalfAnHourEvenWhenForced) {
  answers = {node("A", 404), node("A")};
  build();
  run(watch->check("42", true));
  run(watch->check("42", true));
  EXPECT_EQ(asked.size(), 1u);
  // The pause is 1800 s from the 404: at 1799 s even a forced check sends nothing, and one second
  // later it asks again.
  clock.advance(1799s);
  run(watch->check("42", true));
  EXPECT_EQ(asked.size(), 1u);
  clock.advance(1s);
  run(watch->check("42", true));
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(WatchTest, InTheBackgroundTheTickChecksAtMostEveryTenMinutes) {
  answers = {node("A")};
  build();
  run(watch->noteConnected("42"));
  ASSERT_EQ(asked.size(), 1u);
  clock.advance(120s);
  EXPECT_EQ(asked.size(), 2u);  // in the foreground every tick checks
  // The last check was at 120 s. The ticks from 240 s to 600 s come at most 480 s after it and are
  // skipped; the one at 720 s is 600 s after it and asks.
  lifecycle = AppLifecycleState::hidden;
  clock.advance(480s);  // four ticks, the last 600 s after the last check
  EXPECT_EQ(asked.size(), 2u);
  clock.advance(120s);
  EXPECT_EQ(asked.size(), 3u);
  // Not live: the tick does nothing.
  live = false;
  // Back in the foreground, where a tick would check, so only `live` can hold it back.
  lifecycle = AppLifecycleState::resumed;
  clock.advance(120s);
  EXPECT_EQ(asked.size(), 3u);
}

TEST_F(WatchTest, ANewNodeIsFollowedAtMostThreeTimes) {
  answers = {node("A")};
  build();
  run(watch->noteConnected("42"));
  answers = {node("B")};
  next = 0;
  followWorks = false;
  // A failed follow leaves the baseline at A, so each round finds B new again, and only the limit
  // stops it after three. Five rounds take 100 s, which ends before the 120 s tick could add a
  // check of its own.
  for (int i = 0; i < 5; ++i) {
    auto checking = watch->check("42", true);
    clock.advance(20s);
    run(std::move(checking));
  }
  EXPECT_EQ(followed.size(), 3u);

  // A tunnel that is down drops its cached profile and takes the node as its baseline.
  answers = {node("C")};
  // Starts the new script from its beginning; both the check and its confirmation then answer C.
  next = 0;
  live = false;
  auto checking = watch->check("42", true);
  clock.advance(20s);
  run(std::move(checking));
  EXPECT_EQ(idled, std::vector<std::string>{"42"});
  EXPECT_EQ(baseline().value_or(""), R"({"service":"42","node":"C","owner":"acc-1"})");
}

ActiveServiceList listed(const char* ipv6, bool provisioning = false) {
  ActiveServiceFields fields;
  fields.id = "42";
  fields.ipv6 = ipv6;
  fields.configBase64 = "Y29uZmln";
  // The presence of the value marks the service as provisioning; its fields stay at their
  // defaults.
  if (provisioning) fields.provisioning = ServiceProvisioning{};
  return {std::make_shared<const ActiveService>(ActiveService(fields))};
}

TEST_F(WatchTest, AnAddressOfWhiteSpaceOnlyIsNoIPv6) {
  struct Case {
    const char* ipv6;
    const char* family;
  };
  // The no-break space, the ideographic space and the byte order mark take several bytes in UTF-8,
  // so trimming byte by byte with isspace would not remove them. An address with such characters
  // around it still counts as IPv6.
  const Case cases[] = {
      {"", "ipv4-only"},       {" \t\n", "ipv4-only"},
      {"\u00a0", "ipv4-only"}, {"\u3000\ufeff", "ipv4-only"},
      {"2001:db8::7", "ipv6"}, {" 2001:db8::7\u00a0", "ipv6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ServerFamilyWatch::familyOf(*listed(c.ipv6)[0]), c.family) << c.ipv6;
  }
}

TEST_F(WatchTest, AFamilyChangeSeenTwiceInARowReconnectsOnce) {
  std::vector<std::string> changed;
  auto family = std::make_shared<ServerFamilyWatch>([&changed](std::string id) {
    changed.push_back(id);
    return readyTask(true);
  });
  // Sets ipv4-only as the family to compare with. An IPv6 sighting then needs a second one
  // directly after it; the return to no address and the provisioning entry each start the count
  // afresh.
  family->noteConnected(*listed("")[0]);
  run(family->observe("42", listed("2001:db8::7")));
  EXPECT_TRUE(changed.empty());
  run(family->observe("42", listed("")));  // back: the sighting is forgotten
  run(family->observe("42", listed("2001:db8::7")));
  run(family->observe("42", listed("2001:db8::7", true)));  // provisioning clears it
  run(family->observe("42", listed("2001:db8::7")));
  EXPECT_TRUE(changed.empty());
  run(family->observe("42", listed("2001:db8::7")));
  EXPECT_EQ(changed, std::vector<std::string>{"42"});
  // The new family has become the one to compare with, so the next identical observation is no
  // change and brings no second reconnect.
  EXPECT_EQ(family->family(), "ipv6");
  run(family->observe("42", listed("2001:db8::7")));
  EXPECT_EQ(changed.size(), 1u);
}

TEST_F(WatchTest, APremiumStartSettingReachesOnlyARunningPremiumTunnel) {
  MyVPN::resetForTest();
  struct Case {
    const char* what;
    bool kestrixActive;
    TunnelStatus status;
    bool split;
    bool reconnects;
    KestrixSettingApply answer;
  };
  // Only a connected premium tunnel without split tunnelling is reconnected. A declined reconnect,
  // a split tunnel and a tunnel still connecting leave the setting for the next connect.
  const Case cases[] = {
      {"not premium", false, TunnelStatus::connected, false, true, KestrixSettingApply::noTunnel},
      {"down", true, TunnelStatus::disconnected, false, true, KestrixSettingApply::noTunnel},
      {"connected", true, TunnelStatus::connected, false, true, KestrixSettingApply::reconnected},
      {"reconnect declined", true, TunnelStatus::connected, false, false,
       KestrixSettingApply::nextConnect},
      {"split tunnel", true, TunnelStatus::connected, true, true, KestrixSettingApply::nextConnect},
      {"connecting", true, TunnelStatus::connecting, false, true, KestrixSettingApply::nextConnect},
  };
  for (const auto& c : cases) {
    MyVPN::state().activeServiceId = "42";
    MyVPN::state().splitTunnelActive = c.split;
    int reads = 0;
    std::vector<std::string> reconnected;
    KestrixStartSettingArgs args;
    args.kestrixActive = c.kestrixActive;
    args.readStatus = [&reads, &c] {
      ++reads;
      return readyTask(c.status);
    };
    args.reconnect = [&reconnected, &c](std::string id) {
      reconnected.push_back(id);
      return readyTask(c.reconnects);
    };
    auto applying = MyVPN::applyKestrixStartSetting(args);
    // Finishes the work before the iteration ends, because the callbacks refer to its local
    // variables.
    clock.runUntilIdle();
    ASSERT_TRUE(applying.done()) << c.what;
    EXPECT_EQ(toString(applying.get()), toString(c.answer)) << c.what;
    // The status is not even read when premium is inactive.
    EXPECT_EQ(reads, c.kestrixActive ? 1 : 0) << c.what;
    // Repeats the rule for asking, which does not depend on the answer: the declined case also
    // counts one reconnect call.
    const bool asked = c.status == TunnelStatus::connected && c.kestrixActive && !c.split;
    EXPECT_EQ(reconnected.size(), asked ? 1u : 0u) << c.what;
  }
  MyVPN::resetForTest();
}

}  // namespace
}  // namespace quelvo::testing
