// The account's program groups in the preferences, and the one-time move of the relay rules'
// application targets into a group where programs are not routed on this device.
#include "services/split_routing/app_route_preset_store.h"

#include "fakes/fake_backend.h"
#include "foundation/log.h"
#include "split_fixture.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using Json = nlohmann::ordered_json;

// Drives the store through real preference keys and a fake backend, so that each test can check
// both what a call returns and what it leaves stored. The fixture signs in as acc-1 and both keys
// end in that id, which lets a test plant raw text, read it back and look for the migration flag.
// Programs are routed on this device unless a test forces splitLinuxAppRoutes off, and the store
// migrates only with the switch off. The requests to /routing-rules show whether a migration asked
// the backend at all.
const char* const kPresetsKey = "app_route_presets.v1.acc-1";
// Set to true once a migration is finished, whether it moved programs or found none; while the key
// is absent, a later call tries again.
const char* const kMigratedKey = "app_route_presets.migrated.v1.acc-1";

class AppRoutePresetStoreTest : public SplitTest {
 protected:
  void SetUp() override {
    SplitTest::SetUp();
    // The id must match the suffix of both key constants, or planted text would sit under a key
    // the store does not read.
    signIn("acc-1");
  }
  AppRoutePresetStore& store() { return AppRoutePresetStore::instance(); }
  std::vector<AppRoutePreset> load() { return result(store().load()); }
  // Writes past the store's own save, so that a test can plant text save would not produce. An
  // ASSERT in a helper returns from the helper only, and the calling test goes on.
  void stored(const std::string& text) {
    ASSERT_TRUE(result(prefs().setString(kPresetsKey, text)));
  }
  void rules(Json list) {
    backend->on("GET", "/routing-rules", FakeResponse::success(std::move(list)));
  }
  static Json rule(const char* target, const char* type) {
    return {{"id", std::string("r_") + target},
            {"target", target},
            {"target_type", type},
            {"action", "direct"}};
  }
};

TEST_F(AppRoutePresetStoreTest, TheLinuxPathIsTheSwitchesAndMigrationIsTheOtherPlatformsOnly) {
  EXPECT_EQ(AppRoutePresetStore::platform(), AppRoutePlatform::linux);
  EXPECT_TRUE(AppRoutePresetStore::_linuxApp());
  EXPECT_FALSE(AppRoutePresetStore::migratesLegacy());
  // The checks above rely on the switch being on without being forced.
  TestModeSwitch::Force off(splitLinuxAppRoutes, false);
  EXPECT_EQ(AppRoutePresetStore::platform(), AppRoutePlatform::unsupported);
  EXPECT_FALSE(AppRoutePresetStore::_linuxApp());
  EXPECT_TRUE(AppRoutePresetStore::migratesLegacy());
}

TEST_F(AppRoutePresetStoreTest, UnreadableOrUnusableStoresLoadAsNothing) {
  struct Case {
    const char* name;
    std::string text;
    // True where the text as a whole cannot be read as a group list. Empty text and well-formed
    // groups that route nothing are ordinary states and leave no warning.
    bool logged;
  };
  // The 100 nested brackets are well-formed JSON, so it is not their syntax that gets them
  // rejected.
  const Case cases[] = {
      {"a group without programs and one without id",
       R"([{"id":"app:1","name":"A","packages":[],"destination":"direct","labels":{}},
           {"id":"","name":"B","packages":["/usr/bin/b"],"destination":"direct","labels":{}}])",
       false},
      {"empty text", "", false},
      {"not a list", R"({"id":"app:1","packages":["/usr/bin/a"]})", true},
      {"not JSON", "[{", true},
      {"an entry that is no object", R"([{"id":"app:1","packages":["/usr/bin/a"]}, 7])", true},
      {"a member of the wrong type", R"([{"id":"app:1","packages":"/usr/bin/a"}])", true},
      {"nested beyond any group", std::string(100, '[') + std::string(100, ']'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, so that a warning from one case cannot satisfy the next.
    LogCapture log;
    stored(c.text);
    EXPECT_TRUE(load().empty());
    EXPECT_EQ(log.contains("⚠️ [APP ROUTES] unreadable store: "), c.logged);
  }
}

TEST_F(AppRoutePresetStoreTest, SavingKeepsGroupsThatRouteSomethingInOrder) {
  // app:2 names one path twice, once with spaces around it, and must come back with a single
  // entry. app:1 has no destination and app:3 no programs, so both are left out, and app:2 stays
  // ahead of app:4.
  const std::vector<AppRoutePreset> presets = {
      AppRoutePreset("app:2", "Second", {"/usr/bin/b", " /usr/bin/b "}, "123",
                     {{"/usr/bin/b", "B"}}),
      AppRoutePreset("app:1", "No destination", {"/usr/bin/a"}, ""),
      AppRoutePreset("app:3", "No programs", {}, "direct"),
      AppRoutePreset("app:4", "Through the tunnel", {"flatpak:org.x.App"}, "vpn"),
  };
  EXPECT_TRUE(result(store().save(presets)));
  EXPECT_EQ(
      *prefs().getString(kPresetsKey),
      R"([{"id":"app:2","name":"Second","packages":["/usr/bin/b"],"destination":"123","labels":{"/usr/bin/b":"B"}},)"
      R"({"id":"app:4","name":"Through the tunnel","packages":["flatpak:org.x.App"],"destination":"vpn","labels":{}}])");
  const auto loaded = load();
  ASSERT_EQ(loaded.size(), 2u);
  // Compared with the preset as constructed, so the trimmed, single path has to hold in memory too
  // and not just in the stored text.
  EXPECT_EQ(loaded[0], presets[0]);
  EXPECT_EQ(loaded[1], presets[3]);
}

TEST_F(AppRoutePresetStoreTest, SignedOutNothingLoadsAndNothingIsSaved) {
  stored(
      R"([{"id":"app:1","name":"A","packages":["/usr/bin/a"],"destination":"direct","labels":{}}])");
  // Shows that the planted group loads while signed in; otherwise the empty load after signOut
  // would prove nothing.
  ASSERT_EQ(load().size(), 1u);
  signOut();
  EXPECT_TRUE(load().empty());
  // The whole key set is compared, which also catches a save under some other key. It is taken
  // after signOut, so changes made by that step do not count.
  const auto keysBefore = prefs().getKeys();
  EXPECT_FALSE(result(store().save({AppRoutePreset("app:2", "B", {"/usr/bin/b"}, "direct")})));
  EXPECT_EQ(prefs().getKeys(), keysBefore);
  EXPECT_TRUE(result(store().migrateLegacy()).empty());
  EXPECT_TRUE(backend->requests("/routing-rules").empty());
}

TEST_F(AppRoutePresetStoreTest, MigrationMovesTheRelayRulesProgramsOnceWhereProgramsAreNotRouted) {
  TestModeSwitch::Force off(splitLinuxAppRoutes, false);
  // Program a already belongs to a group, so of the rules for a, x and b only b is moved: x is a
  // domain, and a keeps its vpn group although its rule says direct.
  stored(R"([{"id":"app:1","name":"Mine","packages":["a"],"destination":"vpn","labels":{}}])");
  rules(Json::array({rule("a", "app"), rule("x", "domain"), rule("b", "app")}));

  const auto migrated = result(store().migrateLegacy());
  ASSERT_EQ(migrated.size(), 2u);
  EXPECT_EQ(migrated[1], AppRoutePreset("app:legacy", "Apps without VPN", {"b"}, "direct"));
  EXPECT_EQ(load(), migrated);
  EXPECT_EQ(prefs().getBool(kMigratedKey), true);
  auto events = eventsNamed("split_rule_changed");
  ASSERT_EQ(events.size(), 1u);
  events[0]["props"].erase("session_id");
  EXPECT_EQ(events[0]["props"],
            nlohmann::json::parse(
                R"({"action":"app_preset_migrated","editor":"split","target_type":"apps",)"
                R"("destination":"direct","count":1})"));

  // The second call returns the stored groups, and the request count stays at 1 because the flag
  // stops it before the fetch.
  EXPECT_EQ(result(store().migrateLegacy()), migrated);
  EXPECT_EQ(backend->requests("/routing-rules").size(), 1u);
}

TEST_F(AppRoutePresetStoreTest, AFailedFetchOrSaveLeavesTheFlagUnsetForALaterTry) {
  TestModeSwitch::Force off(splitLinuxAppRoutes, false);
  backend->on("GET", "/routing-rules", FakeResponse::refusal(500, "down", ""));
  EXPECT_TRUE(result(store().migrateLegacy()).empty());
  EXPECT_FALSE(prefs().containsKey(kMigratedKey));

  // Nothing left to move: the flag is set without a new group or an event.
  rules(Json::array({rule("example.org", "domain")}));
  EXPECT_TRUE(result(store().migrateLegacy()).empty());
  // The second request shows that the failed attempt was not taken as done.
  EXPECT_EQ(backend->requests("/routing-rules").size(), 2u);
  EXPECT_EQ(prefs().getBool(kMigratedKey), true);
  EXPECT_TRUE(eventsNamed("split_rule_changed").empty());
}

TEST_F(AppRoutePresetStoreTest, ARefusedSaveReturnsTheLoadedGroupsAndTriesAgainLater) {
  TestModeSwitch::Force off(splitLinuxAppRoutes, false);
  // Refuses the groups only, so that events still reach the backend.
  class RefusingBackend : public InMemoryPrefsBackend {
   public:
    Task<bool> setValue(std::string type, std::string key, PrefValue value) override {
      // The backend sees keys with "flutter." in front. The flag's key has "migrated" where this
      // prefix has "v1", so a write of the flag would be accepted, and its absence below is the
      // migration's own decision.
      const bool refused = key.starts_with("flutter.app_route_presets.v1.");
      (void)InMemoryPrefsBackend::setValue(std::move(type), key, std::move(value));
      // The base class receives the value either way and only the reported result differs, so the
      // migration has to go by the returned bool.
      return readyTask(!refused);
    }
  };
  PrefsBackend::install(std::make_shared<RefusingBackend>());
  Prefs::closeForTest();
  rules(Json::array({rule("b", "app")}));
  EXPECT_TRUE(result(store().migrateLegacy()).empty());
  EXPECT_FALSE(prefs().containsKey(kMigratedKey));
  EXPECT_TRUE(eventsNamed("split_rule_changed").empty());
}

TEST_F(AppRoutePresetStoreTest, WithProgramsRoutedHereNothingIsMigrated) {
  // Offers a rule that a migration would move, so the empty result comes from the platform and not
  // from an empty rule list.
  rules(Json::array({rule("b", "app")}));
  EXPECT_TRUE(result(store().migrateLegacy()).empty());
  settle();
  EXPECT_TRUE(backend->requests("/routing-rules").empty());
}

}  // namespace
}  // namespace quelvo::testing
