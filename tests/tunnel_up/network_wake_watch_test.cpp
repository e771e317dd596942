/*
 * Checks how the host's interface list becomes a fingerprint text and how a periodic watch turns
 * changes of that text, and gaps in the wall clock, into events. The first two tests call the
 * fingerprint code alone. The others start the watch through the start-up seams, change the fake
 * interface list and move fake time by one tick. Events are collected twice, from the watch itself
 * and through the seam, so both paths are covered.
 */
#include "services/my_vpn/watch/network_wake_watch.h"

#include <gtest/gtest.h>

#include <vector>

#include "fake/fake_platform.h"
#include "foundation/scheduler.h"
#include "services/my_vpn/watch/kestrix_network_fingerprint.h"
#include "services/my_vpn/watch/network_watch_startup_seams.h"
#include "services/startup/startup_seams.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

NetworkInterface up(std::string name, std::vector<std::string> addresses) {
  return NetworkInterface{std::move(name), std::move(addresses), true, false, false};
}

TEST(KestrixNetworkFingerprint, KeepsTheNetworksAndLeavesTunnelsLoopbackAndOwnAddressesOut) {
  const struct {
    const char* name;
    std::vector<NetworkInterface> interfaces;
    std::string fingerprint;
  } cases[] = {
      {"loopback names",
       {up("lo", {"10.0.0.1"}), up("lo0", {"10.0.0.2"}), up("LO1", {"10.0.0.3"})},
       ""},
      {"a name that only starts like loopback", {up("loop0", {"10.0.0.4"})}, "loop0=10.0.0.4"},
      {"tunnel names whatever their addresses",
       {up("wg0", {"10.1.0.1"}), up("tun0", {"10.2.0.1"}), up("quelvo0", {"10.3.0.1"}),
        up("TAP1", {"10.4.0.1"}), up("utun3", {"fd00::1"})},
       ""},
      {"only the tunnel's own address", {up("eth0", {"10.203.0.2"})}, ""},
      {"own addresses among others",
       {up("eth0", {"198.18.0.7", "FD20:203::5", "fd00:1414::9", "192.168.1.20", "10.203.0.20"})},
       "eth0=10.203.0.20,192.168.1.20"},
      {"two addresses of one /64",
       {up("eth0", {"2001:db8:0:12:aaaa::1", "2001:DB8:0:12:bbbb::2"})},
       "eth0=2001:db8:0:12"},
      {"entries and keys sorted, the reported name kept",
       {up("wlan0", {"192.168.1.5"}), up("Eth1", {"10.0.0.9", "10.0.0.10", "10.0.0.9"})},
       "Eth1=10.0.0.10,10.0.0.9;wlan0=192.168.1.5"},
      {"text that is no address", {up("eth0", {"not-an-address", ""})}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KestrixNetworkFingerprint::of(c.interfaces), c.fingerprint) << c.name;
  }
}

TEST(KestrixNetworkFingerprint, ReadsTheListingWithoutLoopbackAndLinkLocalAddresses) {
  fake::FakePlatform platform;
  platform.interfaces->interfaces = {
      up("lo", {"127.0.0.1", "::1"}),
      up("eth0", {"169.254.3.4", "fe80::1%eth0", "192.168.1.20", "127.0.0.2"}),
      up("eth1", {"fe80::2"}),
  };
  const Task<std::optional<std::string>> read = KestrixNetworkFingerprint::read();
  ASSERT_TRUE(read.done());
  EXPECT_EQ(read.get(), "eth0=192.168.1.20");
}

class NetworkWakeWatchTest : public ::testing::Test {
 protected:
  // The order counts. Old state is reset before the seams are installed, and the interfaces and
  // both listeners are in place before the start, so the first reading is the baseline and an
  // event it raised would be seen.
  NetworkWakeWatchTest() {
    NetworkWakeWatch::resetForTest();
    StartupSeams::resetForTest();
    installNetworkWatchStartupSeams();
    platform.interfaces->interfaces = {up("eth0", {"192.168.1.20"})};
    subscription = NetworkWakeWatch::events().addListener([this] {
      const auto& e = NetworkWakeWatch::events().value();
      // Writes the sleep in milliseconds after the name, as in "wake 60000"; an event without a
      // sleep is its name alone.
      events.push_back(e->name() + (e->asleep ? " " + std::to_string(e->asleep->count()) : ""));
    });
    seamSubscription =
        startupSeams().listenNetworkWake([this](NetworkWakeKind kind) { kinds.push_back(kind); });
    startupSeams().startNetworkWakeWatch();
    clock.runUntilIdle();
  }
  // The listeners go first, before the watch and the seams they are attached to are reset.
  ~NetworkWakeWatchTest() override {
    subscription.reset();
    seamSubscription.reset();
    NetworkWakeWatch::resetForTest();
    StartupSeams::resetForTest();
  }
  // One period of the watch. The sleep tests rely on this length in their sums.
  void tick() { clock.advance(15s); }
  void interfaces(std::vector<NetworkInterface> list) { platform.interfaces->interfaces = list; }

  ScopedFakeScheduler clock;
  fake::FakePlatform platform;
  Subscription subscription;
  Subscription seamSubscription;
  std::vector<std::string> events;
  std::vector<NetworkWakeKind> kinds;
};

TEST_F(NetworkWakeWatchTest, ANewNetworkIsPublishedAndTheTunnelComingAndGoingIsNot) {
  EXPECT_EQ(NetworkWakeWatch::lastFingerprint(), "eth0=192.168.1.20") << "the baseline";
  tick();
  // wg0 is a tunnel name and is left out, so the fingerprint equals the baseline and no event
  // follows.
  interfaces({up("eth0", {"192.168.1.20"}), up("wg0", {"10.8.0.2"})});
  tick();
  EXPECT_TRUE(events.empty());

  interfaces({up("wlan0", {"10.0.0.7"})});
  tick();
  EXPECT_EQ(events, std::vector<std::string>{"network_change"});
  startupSeams().startNetworkWakeWatch();  // a second start changes nothing
  tick();
  tick();
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(kinds, std::vector<NetworkWakeKind>{NetworkWakeKind::networkChange});
}

TEST_F(NetworkWakeWatchTest, ALateTickIsAWakeUpThatStandsForTheChangesMadeAsleep) {
  tick();
  interfaces({up("wlan0", {"10.0.0.7"})});
  // The wall clock moves 60 s and the tick adds 15 s, so 75 s lie between two ticks. Less the
  // expected 15 s, that is the 60000 ms reported.
  clock.jumpWallClock(60s);  // the machine slept: its timers fire late, the wall clock ran on
  tick();
  // The network changed as well, but a single event comes out: the wake-up takes over the new
  // fingerprint, so the next tick finds no difference.
  EXPECT_EQ(events, std::vector<std::string>{"wake 60000"});
  EXPECT_EQ(NetworkWakeWatch::lastFingerprint(), "wlan0=10.0.0.7");
  tick();
  EXPECT_EQ(events.size(), 1u) << "the network seen at the wake-up is no change afterwards";

  // 45 s plus the tick's 15 s make the 60 s, and the limit has to be exceeded.
  clock.jumpWallClock(45s);  // a gap of exactly 60 s is no sleep
  tick();
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(kinds, std::vector<NetworkWakeKind>{NetworkWakeKind::wake});
}

TEST_F(NetworkWakeWatchTest, LosingEveryNetworkIsSilentAndGettingOneBackIsAChange) {
  interfaces({up("lo", {"127.0.0.1"})});
  tick();
  EXPECT_EQ(NetworkWakeWatch::lastFingerprint(), "");
  EXPECT_TRUE(events.empty());
  tick();
  interfaces({up("eth0", {"192.168.1.20"})});
  tick();
  // eth0 returns with the very address of the baseline and still counts as a change, because it is
  // compared with the empty fingerprint stored when the network was lost.
  EXPECT_EQ(events, std::vector<std::string>{"network_change"});
}

TEST_F(NetworkWakeWatchTest, AFailedListingKeepsTheLastFingerprint) {
  class Refusing : public NetworkInterfaces {
   public:
    // A listing that throws differs from an empty one: an empty list would clear the fingerprint,
    // while the error leaves it as it was and raises no event.
    std::vector<NetworkInterface> list() override {
      throw PlatformException("interfaces_error", "refused");
    }
  };
  platform.registry.provide<NetworkInterfaces>(std::make_shared<Refusing>());
  tick();
  EXPECT_EQ(NetworkWakeWatch::lastFingerprint(), "eth0=192.168.1.20");
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace quelvo
