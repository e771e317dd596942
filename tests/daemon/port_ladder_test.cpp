/*
 * Checks which ports a VPN start tries and in what order, and the small facts kept between runs:
 * the port that worked for a service, the kill switch and the last connection failure. Those facts
 * live in Prefs, so the tests put a backend under it that can fail on opening or on writing, and a
 * fake scheduler runs the asynchronous work. Reopening Prefs over the same backend makes the next
 * read start from what is stored. Store errors are expected to end in a default value or a log
 * line, not in an exception.
 */
#include <gtest/gtest.h>

#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "services/my_vpn/connection_failure_memory.h"
#include "services/my_vpn/kill_switch_settings.h"
#include "services/my_vpn/vpn_permission_settings.h"
#include "services/my_vpn/vpn_port_ladder.h"
#include "services/prefs/prefs.h"
#include "test_support.h"

namespace quelvo {
namespace {

using testing_support::settle;

// Preferences whose store can be made to fail on open or on every write.
class BrokenPrefsBackend : public InMemoryPrefsBackend {
 public:
  using InMemoryPrefsBackend::InMemoryPrefsBackend;
  bool failOpen = false;
  bool failWrites = false;
  // This is no coroutine, so the exception leaves the call itself, before any Task exists to be
  // awaited.
  Task<bool> setValue(std::string type, std::string key, PrefValue value) override {
    if (failWrites) throw std::runtime_error("disk on fire");
    return InMemoryPrefsBackend::setValue(std::move(type), std::move(key), std::move(value));
  }
  Task<PrefsEntries> getAllWithParameters(PrefsFilter filter) override {
    if (failOpen) throw std::runtime_error("unreadable");
    return InMemoryPrefsBackend::getAllWithParameters(std::move(filter));
  }
};

// Fresh preferences for one test, with failure switches.
class TestPrefs {
 public:
  TestPrefs() : backend_(std::make_shared<BrokenPrefsBackend>()) { reopen(); }
  ~TestPrefs() { Prefs::resetForTest(); }
  // Gets past both failure switches. An open failure is cleared for good, while a write failure is
  // lifted for this one write and then put back, so a test can seed after failWrites() and still
  // see later stores fail.
  void seed(const std::string& key, PrefValue value) {
    backend_->failOpen = false;
    const bool failing = std::exchange(backend_->failWrites, false);
    (void)backend_->setValue("Int", "flutter." + key, std::move(value));
    backend_->failWrites = failing;
    reopen();
  }
  // Reads the backend directly, under the flutter. prefix, so it shows what was really written and
  // not what Prefs holds in memory.
  std::optional<PrefValue> stored(const std::string& key) const {
    for (const auto& [k, v] : backend_->entries()) {
      if (k == "flutter." + key) return v;
    }
    return std::nullopt;
  }
  void failOpen() {
    backend_->failOpen = true;
    reopen();
  }
  // Does not reopen, unlike failOpen(), so preferences already loaded stay loaded and just the
  // writes fail from here on.
  void failWrites() { backend_->failWrites = true; }

 private:
  // The same backend object goes back in, so its entries survive; only the state Prefs had loaded
  // is given up.
  void reopen() {
    PrefsBackend::install(backend_);
    Prefs::closeForTest();
  }
  std::shared_ptr<BrokenPrefsBackend> backend_;
};

// The key is matched in any letter case but must be the whole word, and a port needs a host before
// it. A line whose port does not parse is passed over: in the last case host:abc is skipped, 1234
// wins and 99 is not reached.
TEST(VpnPortLadder, FindsTheFirstEndpointPortThatParses) {
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {"[Peer]\nEndpoint = 203.0.113.5:51820\n", 51820},
      {"endPOINT=203.0.113.5:51820", 51820},
      {"  Endpoint   =   vpn.example.net:443  \r", 443},
      {"Endpoint = [2001:db8::1]:51820", 51820},
      {"Endpoint = 2001:db8::1", std::nullopt},  // a bare IPv6 address has no port
      {"Endpoint = [2001:db8::1]", std::nullopt},
      {"Endpoint = []:51820", std::nullopt},  // "]" too early
      {"# Endpoint = 203.0.113.5:51820", std::nullopt},
      {"  ; Endpoint = 203.0.113.5:51820", std::nullopt},
      {"Endpoint = 203.0.113.5:", std::nullopt},
      {"Endpoint = :51820", std::nullopt},
      {"Endpoint = host:abc", std::nullopt},
      {"Endpoint =", std::nullopt},
      {"= 203.0.113.5:1", std::nullopt},
      {"EndpointX = 203.0.113.5:1", std::nullopt},
      {"Endpoint = host:abc\nEndpoint = other:1234\nEndpoint = third:99", 1234},
  };
  for (const auto& [profile, port] : cases) {
    SCOPED_TRACE(profile);
    EXPECT_EQ(VpnPortLadder::endpointPortOf(profile), port);
  }
}

// Unlike endpointPortOf, which stops at the first port that parses, this changes each Endpoint
// line that has a port part. Tabs, trailing spaces and a carriage return stay as they were.
TEST(VpnPortLadder, RewritesEveryEndpointLineKeepingItsSpacing) {
  const std::pair<const char*, const char*> cases[] = {
      {"Endpoint = 203.0.113.5:51820", "Endpoint = 203.0.113.5:443"},
      {"Endpoint=\t203.0.113.5:51820  \r", "Endpoint=\t203.0.113.5:443  \r"},
      {"Endpoint = [2001:db8::1]:51820", "Endpoint = [2001:db8::1]:443"},
      {"Endpoint = host:abc", "Endpoint = host:443"},  // a port that is no number is replaced too
      {"Endpoint = 2001:db8::1", "Endpoint = 2001:db8::1"},
      {"#Endpoint = a:1", "#Endpoint = a:1"},
      {"[Interface]\nAddress = 10.0.0.2/32\n[Peer]\nEndpoint = a:1\nEndpoint = b:2\n",
       "[Interface]\nAddress = 10.0.0.2/32\n[Peer]\nEndpoint = a:443\nEndpoint = b:443\n"},
  };
  for (const auto& [profile, expected] : cases) {
    SCOPED_TRACE(profile);
    EXPECT_EQ(VpnPortLadder::withEndpointPort(profile, 443), expected);
  }
}

// After the remembered and the endpoint port come 443, 3478 and 585. Repeats and values outside 1
// to 65535 are dropped, and the list ends at three. Endpoint 443 with remembered 3478 gives 3478,
// 443, then passes over both repeats and ends with 585; 51820 with 1194 leaves room for 443 alone.
TEST(VpnPortLadder, OrdersRememberedThenEndpointThenFallbacks) {
  struct Case {
    std::optional<int64_t> endpoint;
    std::optional<int64_t> remembered;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {51820, std::nullopt, {51820, 443, 3478}},
      {443, 3478, {3478, 443, 585}},
      {443, 443, {443, 3478, 585}},
      {0, 70000, {443, 3478, 585}},
      {std::nullopt, std::nullopt, {443, 3478, 585}},
      {51820, 1194, {1194, 51820, 443}},
      {65535, 1, {1, 65535, 443}},
      {65536, 0, {443, 3478, 585}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VpnPortLadder::order(c.endpoint, c.remembered), c.expected);
  }
}

TEST(VpnPortLadder, RemembersPortsPerServiceAndIgnoresStoredNonsense) {
  ScopedFakeScheduler clock;
  TestPrefs prefs;
  VpnPortLadder::remember("42", 3478);
  VpnPortLadder::remember("", 443);  // no service: nothing stored
  // Nothing above was awaited, so the scheduler has to run until idle before the store shows the
  // port.
  clock.runUntilIdle();
  EXPECT_EQ(prefs.stored("vpn.port.quelvo.42"), PrefValue(int64_t{3478}));
  EXPECT_EQ(prefs.stored("vpn.port.quelvo."), std::nullopt);
  EXPECT_EQ(settle(clock, VpnPortLadder::rememberedPort("42")), 3478);
  EXPECT_EQ(settle(clock, VpnPortLadder::rememberedPort("")), std::nullopt);
  EXPECT_EQ(settle(clock, VpnPortLadder::rememberedPort("7")), std::nullopt);

  // 0 and 65536 lie just outside the valid range at either end; such a value reads as nothing
  // remembered.
  for (int64_t stored : {0, 65536, -1}) {
    prefs.seed("vpn.port.quelvo.9", stored);
    EXPECT_EQ(settle(clock, VpnPortLadder::rememberedPort("9")), std::nullopt) << stored;
  }
  prefs.seed("vpn.port.quelvo.9", std::string("443"));  // a value of another type
  EXPECT_EQ(settle(clock, VpnPortLadder::rememberedPort("9")), std::nullopt);

  prefs.failWrites();
  LogCapture log;
  VpnPortLadder::remember("42", 585);  // a failed store is only logged
  clock.runUntilIdle();
  EXPECT_TRUE(log.contains("[VpnPortLadder] could not remember 585: disk on fire"));
  prefs.failOpen();
  // The backend still holds 3478 for this service, but a store that cannot be opened also reads as
  // nothing remembered.
  EXPECT_EQ(settle(clock, VpnPortLadder::rememberedPort("42")), std::nullopt);
}

TEST(KillSwitchSettings, IsOffUntilStoredAndSurvivesStoreErrors) {
  ScopedFakeScheduler clock;
  TestPrefs prefs;
  EXPECT_FALSE(settle(clock, KillSwitchSettings::isEnabled()));
  EXPECT_TRUE(settle(clock, KillSwitchSettings::setEnabled(true)));
  EXPECT_EQ(prefs.stored("kill_switch_enabled"), PrefValue(true));
  EXPECT_TRUE(settle(clock, KillSwitchSettings::isEnabled()));
  LogCapture log;
  prefs.failWrites();
  EXPECT_FALSE(settle(clock, KillSwitchSettings::setEnabled(false)));
  EXPECT_TRUE(log.contains("KillSwitchSettings.setEnabled prefs error: disk on fire"));
  prefs.failOpen();
  // Writing false failed, so the store still holds true; an unreadable store is reported as off
  // all the same.
  EXPECT_FALSE(settle(clock, KillSwitchSettings::isEnabled()));
  EXPECT_TRUE(log.contains("KillSwitchSettings.isEnabled error: unreadable"));
  EXPECT_EQ(settle(clock, KillSwitchSettings::connectionStatus()), std::nullopt);
  EXPECT_FALSE(settle(clock, openVpnPermissionSettings()));
  EXPECT_FALSE(settle(clock, openNopaySysextSettings()));
}

class ConnectionFailureMemoryTest : public ::testing::Test {
 protected:
  // The memory is shared by the whole process, so it is cleared on both sides of a test; a failure
  // recorded in one would otherwise count in the next.
  void SetUp() override { ConnectionFailureMemory::resetForTesting(); }
  void TearDown() override { ConnectionFailureMemory::resetForTesting(); }
  ScopedFakeScheduler clock;
  TestPrefs prefs;
};

// Age is measured on the wall clock and the limit is inclusive: at exactly 72 hours the failure
// still counts, one clock tick later it does not.
TEST_F(ConnectionFailureMemoryTest, AFailureCountsForExactlySeventyTwoHours) {
  EXPECT_FALSE(settle(clock, ConnectionFailureMemory::hadRecentFailure()));
  settle(clock, ConnectionFailureMemory::recordFailure());
  const auto storedMs = std::get<int64_t>(*prefs.stored("connection_failure_memory.last.v1"));
  EXPECT_EQ(
      storedMs,
      std::chrono::floor<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count());
  clock.jumpWallClock(std::chrono::hours(72));
  EXPECT_TRUE(settle(clock, ConnectionFailureMemory::hadRecentFailure()));
  clock.jumpWallClock(Duration(1));
  EXPECT_FALSE(settle(clock, ConnectionFailureMemory::hadRecentFailure()));
}

TEST_F(ConnectionFailureMemoryTest, LoadsOnceAndKeepsTheLaterOfStoredAndRecorded) {
  const auto now = clock.wallNow();
  const auto ms = [](WallTime t) {
    return std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
  };
  // A failure recorded before the first load is not overwritten by an older stored one.
  prefs.seed("connection_failure_memory.last.v1", ms(now - std::chrono::hours(100)));
  prefs.failWrites();
  settle(clock, ConnectionFailureMemory::recordFailure());
  EXPECT_TRUE(settle(clock, ConnectionFailureMemory::hadRecentFailure()));
  EXPECT_EQ(ConnectionFailureMemory::lastFailure(), now);

  // A later stored one is adopted; the store is read only once per process.
  ConnectionFailureMemory::resetForTesting();
  prefs.seed("connection_failure_memory.last.v1", ms(now - std::chrono::hours(1)));
  settle(clock, ConnectionFailureMemory::load());
  // This equality needs the fake wall clock to stand on a whole millisecond, because the seeded
  // value was rounded down to one.
  EXPECT_EQ(ConnectionFailureMemory::lastFailure(), now - std::chrono::hours(1));
  // Newer than the value already loaded, so a second read of the store would move lastFailure to
  // now; staying an hour back proves there was none.
  prefs.seed("connection_failure_memory.last.v1", ms(now));
  settle(clock, ConnectionFailureMemory::load());
  EXPECT_EQ(ConnectionFailureMemory::lastFailure(), now - std::chrono::hours(1));

  ConnectionFailureMemory::resetForTesting();
  prefs.seed("connection_failure_memory.last.v1", int64_t{0});
  EXPECT_FALSE(settle(clock, ConnectionFailureMemory::hadRecentFailure()));
}

}  // namespace
}  // namespace quelvo
