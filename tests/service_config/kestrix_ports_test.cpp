/*
 * Covers how the choice of ports for a service is stored, filtered, pinned and rotated, and what
 * list the engine gets from it. The choices live in static maps, with pools and the port 22 flag
 * also in the preferences, so a test can empty the maps and load them again. Three states must be
 * kept apart: no stored choice, a pool of ports, and port 22 only.
 */
#include "config_fixture.h"
#include "services/my_api/kestrix_api.h"

namespace quelvo::testing {
namespace {

using Ports = std::optional<std::vector<std::string>>;
using Strings = std::vector<std::string>;

class KestrixPortsTest : public ConfigCallsTest {
 protected:
  // Waits for the save to finish, so a test may read the preferences right after.
  void set(const std::string& key, std::vector<int> ports, bool only22 = false) {
    Task<void> saving = KestrixApi::setKestrixPortDistribution(key, std::move(ports), only22);
    ASSERT_TRUE(runMainLoopUntil([&] { return saving.done(); }));
  }
  void load(const std::string& key) {
    Task<void> loading = KestrixApi::loadKestrixPortDistribution(key);
    ASSERT_TRUE(runMainLoopUntil([&] { return loading.done(); }));
  }
  Prefs& prefs() { return *Prefs::current(); }
};

TEST_F(KestrixPortsTest, WithoutAStoredChoiceTheDefaultPoolHoldsAndTheEngineDecides) {
  EXPECT_EQ(KestrixApi::getKestrixActiveFallbackPorts("42"),
            (std::vector<int>{2083, 2087, 2096, 8443, 8880, 24443, 44443}));
  EXPECT_FALSE(KestrixApi::isKestrixCustomPortDistribution("42"));
  // No value leaves the choice to the engine, which differs from the empty list expected below
  // once a choice has been saved.
  EXPECT_EQ(KestrixApi::getKestrixCustomCarrierPortsForEngine("42"), Ports());

  // An explicit "not only 22" with the default pool gives the engine an empty list.
  set("42", KestrixApi::defaultFallbackPorts());
  EXPECT_FALSE(KestrixApi::isKestrixCustomPortDistribution("42"));
  EXPECT_EQ(KestrixApi::getKestrixCustomCarrierPortsForEngine("42"), Ports(Strings{}));
}

TEST_F(KestrixPortsTest, SavedChoicesShapeTheEnginesPortsAndSurviveAReload) {
  // No valid port left: port 22 only, and the pinned port and the pool preference go.
  KestrixApi::setKestrixPortOverride("42", "2083");
  set("42", {22, 70000});
  EXPECT_TRUE(KestrixApi::isKestrixOnlyPort22("42"));
  // The key is trimmed before the lookup.
  EXPECT_EQ(KestrixApi::getKestrixCustomCarrierPortsForEngine(" 42 "), Ports(Strings{"22"}));
  EXPECT_FALSE(KestrixApi::getKestrixPortOverride("42"));
  EXPECT_TRUE(KestrixApi::getKestrixActiveFallbackPorts("42").empty());
  EXPECT_EQ(prefs().getBool("kestrix_port_only22_42"), true);
  EXPECT_FALSE(prefs().containsKey("kestrix_port_pool_42"));

  set("7", {8443, 2083});
  KestrixApi::setKestrixPortOverride("7", "2083");
  // The pinned port comes first, then the rest of the pool, then 22: pool 8443, 2083 with 2083
  // pinned gives 2083, 8443, 22. The stored pool keeps its own order.
  EXPECT_EQ(KestrixApi::getKestrixCustomCarrierPortsForEngine("7"),
            Ports(Strings{"2083", "8443", "22"}));
  EXPECT_EQ(prefs().getStringList("kestrix_port_pool_7"), (Strings{"8443", "2083"}));

  // The default pool in another order is a custom choice.
  set("8", {2087, 2083, 2096, 8443, 8880, 24443, 44443});
  // The comparison with the default pool is by order, not just by content.
  EXPECT_TRUE(KestrixApi::isKestrixCustomPortDistribution("8"));

  // Memory gone: the preferences bring every choice back.
  KestrixApi::_kestrixOnlyPort22().clear();
  KestrixApi::_kestrixEnabledFallbackPorts().clear();
  for (const char* key : {"42", "7", "8"}) load(key);
  EXPECT_EQ(KestrixApi::getKestrixCustomCarrierPortsForEngine("42"), Ports(Strings{"22"}));
  EXPECT_EQ(KestrixApi::getKestrixActiveFallbackPorts("7"), (std::vector<int>{8443, 2083}));
  EXPECT_TRUE(KestrixApi::isKestrixCustomPortDistribution("8"));
}

TEST_F(KestrixPortsTest, StoredPoolsAreFilteredOnLoadAndAFullyInvalidOneChangesNothing) {
  // Pool 5 loses 22, "x" and 0, and " 443 " is trimmed, which leaves 443. Nothing in pool 6 is
  // valid, so the default pool stays in force instead of port 22 only.
  Prefs::resetForTest({{"kestrix_port_pool_5", std::vector<std::string>{"22", " 443 ", "x", "0"}},
                       {"kestrix_port_pool_6", std::vector<std::string>{"22", "99999"}},
                       {"kestrix_port_only22_6", std::string("yes")}});
  load("5");
  load("6");
  EXPECT_EQ(KestrixApi::getKestrixActiveFallbackPorts("5"), std::vector<int>{443});
  EXPECT_EQ(KestrixApi::_kestrixOnlyPort22().at("6"), false) << "an unreadable flag reads false";
  EXPECT_EQ(KestrixApi::getKestrixActiveFallbackPorts("6"), KestrixApi::defaultFallbackPorts());
}

TEST_F(KestrixPortsTest, RotationRunsThroughThePoolThenAutoThen22AndWraps) {
  Strings seen;
  // Seven pool ports, "auto" and 22 make a cycle of nine, so the tenth call is back at 2083. With
  // no override set, the first call starts at the head of the pool.
  for (int i = 0; i < 10; ++i) seen.push_back(KestrixApi::rotateKestrixPortOverride("42"));
  EXPECT_EQ(seen, (Strings{"2083", "2087", "2096", "8443", "8880", "24443", "44443", "auto", "22",
                           "2083"}));
  EXPECT_EQ(KestrixApi::getKestrixPortOverride("42"), "2083");

  set("9", {}, true);
  // With port 22 only, rotation has nowhere to go and repeats 22.
  EXPECT_EQ(KestrixApi::rotateKestrixPortOverride("9"), "22");
  EXPECT_EQ(KestrixApi::rotateKestrixPortOverride("9"), "22");
}

TEST_F(KestrixPortsTest, FreeServicesShareTheFreeEntries) {
  set("free", {8443});
  KestrixApi::setKestrixPortOverride("free", "8443");
  // An id with the "free:" prefix reads what was stored under "free".
  EXPECT_EQ(KestrixApi::getKestrixActiveFallbackPorts("free:abc"), std::vector<int>{8443});
  EXPECT_EQ(KestrixApi::getKestrixPortOverride("free:abc"), "8443");
  EXPECT_EQ(KestrixApi::getKestrixCustomCarrierPortsForEngine("free:abc"),
            Ports(Strings{"8443", "22"}));
  // Rotating one free service moves the shared override too.
  EXPECT_EQ(KestrixApi::rotateKestrixPortOverride("free:abc"), "auto");
  EXPECT_EQ(KestrixApi::getKestrixPortOverride("free:other"), "auto");

  set("free", {}, true);
  EXPECT_TRUE(KestrixApi::isKestrixOnlyPort22("free:abc"));
}

TEST_F(KestrixPortsTest, TheOverrideIsTrimmedAnd22OrBlankOrAnEmptyKeyRemovesNothingElse) {
  KestrixApi::setKestrixPortOverride("42", " 8443 ");
  EXPECT_EQ(KestrixApi::getKestrixPortOverride("42"), "8443");
  // Port 22 is the normal case and needs no override, so setting it clears the one for 8443.
  KestrixApi::setKestrixPortOverride("42", " 22 ");
  EXPECT_FALSE(KestrixApi::getKestrixPortOverride("42"));
  KestrixApi::setKestrixPortOverride("42", "auto");
  // A blank value clears "auto" in the same way.
  KestrixApi::setKestrixPortOverride("42", "   ");
  EXPECT_FALSE(KestrixApi::getKestrixPortOverride("42"));
  // A blank key must not create an entry; the earlier ones are gone, so the map has to be empty.
  KestrixApi::setKestrixPortOverride("  ", "8443");
  EXPECT_TRUE(KestrixApi::_kestrixPortOverrides().empty());
}

}  // namespace
}  // namespace quelvo::testing
