// Program groups to the ordered routes of the daemon: the key forms of each platform, the order of
// direct routes and exits, and the parts of a group list for this device and for the others.
#include "services/split_routing/app_routes.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

using P = AppRoutePlatform;

// Checks the functions that turn program groups into routes, on values built in place, with no
// preferences or backend. A group list becomes one ordered list of key and destination pairs,
// which can then be narrowed to the known exits and to the keys that fit a platform. Group lists
// can also be split by platform before any routes are made, so that the programs of other devices
// stay available. This helper uses the destination as id and name as well, so two groups with the
// same destination share an id.
AppRoutePreset preset(std::string destination, std::vector<std::string> packages) {
  return AppRoutePreset("app:" + destination, destination, std::move(packages), destination);
}

// A(direct: x, y), B(123: y, z), C(456: z, w), D(vpn: v).
std::vector<AppRoutePreset> fourGroups() {
  return {preset("direct", {"x", "y"}), preset("123", {"y", "z"}), preset("456", {"z", "w"}),
          preset("vpn", {"v"})};
}

TEST(AppRoutes, DirectProgramsComeFirstThenTheFirstExitOfEachProgram) {
  // y is in the direct group and in 123, and direct wins; z is in 123 and 456, and the earlier
  // group wins. v belongs to a vpn group and gets no entry.
  const AppRoutes expected = {{"x", "direct"}, {"y", "direct"}, {"z", "123"}, {"w", "456"}};
  EXPECT_EQ(appRouteCoreRoutes(fourGroups()), expected);
  EXPECT_EQ(appRouteExcludedPackages(fourGroups()), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(appRouteExits(fourGroups()), (AppRoutes{{"z", "123"}, {"w", "456"}}));

  // A direct group after an exit group still wins its programs; unset destinations route nothing.
  const std::vector<AppRoutePreset> late = {preset("123", {"a", "b"}), preset("", {"c"}),
                                            preset("direct", {"b"})};
  // b moves from 123 to direct and to the front, although its direct group comes last; a stays
  // with 123.
  EXPECT_EQ(appRouteCoreRoutes(late), (AppRoutes{{"b", "direct"}, {"a", "123"}}));
}

TEST(AppRoutes, RoutesToUnknownExitsAreDropped) {
  EXPECT_EQ(appRoutesToKnownExits(appRouteCoreRoutes(fourGroups()), std::set<std::string>{"123"}),
            (AppRoutes{{"x", "direct"}, {"y", "direct"}, {"z", "123"}}));
  // Only exits given by an id are looked up in the set. With {"5"}, d is dropped because 7 is not
  // in it, while direct and vpn pass without being listed.
  const AppRoutes routes = {{"a", "direct"}, {"b", "5"}, {"c", "vpn"}, {"d", "7"}};
  EXPECT_EQ(appRoutesToKnownExits(routes, std::set<std::string>{"5"}),
            (AppRoutes{{"a", "direct"}, {"b", "5"}, {"c", "vpn"}}));
  // nullopt means that the exits are not known, so nothing is dropped; an empty set means that
  // there are none, so b and d both go. Mixing the two up would strip the exit routes.
  EXPECT_EQ(appRoutesToKnownExits(routes, std::nullopt), routes);
  EXPECT_EQ(appRoutesToKnownExits(routes, std::set<std::string>{}),
            (AppRoutes{{"a", "direct"}, {"c", "vpn"}}));
}

TEST(AppRoutes, DestinationsAreTheDistinctExitsBesideTheEntry) {
  const std::vector<AppRoutePreset> presets = {preset("55", {"a"}), preset("direct", {"b"}),
                                               preset("55", {"c"}), preset("77", {"d"})};
  // 77 is the entry here and therefore no exit beside it; with an empty entry id it is listed. 55
  // occurs in two groups but is returned once, and direct is not an exit.
  EXPECT_EQ(appRouteDestinations(presets, "77"), std::vector<std::string>{"55"});
  EXPECT_EQ(appRouteDestinations(presets, ""), (std::vector<std::string>{"55", "77"}));
}

TEST(AppRoutes, KeysFitThePlatformWhoseFormTheyHave) {
  struct Case {
    std::string key;
    // At most one of the three is true in each case, since the forms do not overlap.
    bool android, windows, linux;
  };
  // The leading characters decide the form: /usr/bin\app is a Linux path despite its backslash. A
  // comma or a carriage return rules a key out everywhere. The limits are on the whole key:
  // "com.example." has 12 characters, so 243 more make 255, which fits, and 244 make 256, which
  // does not. A path of 1025 characters is too long as well.
  const Case cases[] = {
      {"flatpak:org.example.App", false, false, true},
      {"snap:firefox", false, false, true},
      {"/usr/bin/editor", false, false, true},
      {"flatpak:org/example", false, false, false},
      {"flatpak:/usr/bin/editor", false, false, false},
      {"snap:", false, false, false},
      {"firefox", false, false, false},
      {R"(C:\Program Files\App\app.exe)", false, true, false},
      {R"(/usr/bin\app)", false, false, true},
      {"/usr/bin/a,b", false, false, false},
      {"com.example,app", false, false, false},
      {"com.example.app", true, false, false},
      {"com.example_2.app", true, false, false},
      {"com", false, false, false},
      {"com.", false, false, false},
      {"1com.example", false, false, false},
      {"com.example." + std::string(243, 'a'), true, false, false},
      {"com.example." + std::string(244, 'a'), false, false, false},
      {"/usr/bin/a\rb", false, false, false},
      {"/" + std::string(1024, 'a'), false, false, false},
      {R"(\)" + std::string(1024, 'a'), false, false, false},
      {"", false, false, false},
  };
  for (const auto& c : cases) {
    // Cut to 48 characters, because the longest keys run past a thousand.
    SCOPED_TRACE(c.key.substr(0, 48));
    EXPECT_EQ(appRouteKeyFits(c.key, P::android), c.android);
    EXPECT_EQ(appRouteKeyFits(c.key, P::windows), c.windows);
    EXPECT_EQ(appRouteKeyFits(c.key, P::linux), c.linux);
    EXPECT_FALSE(appRouteKeyFits(c.key, P::unsupported));
  }
}

TEST(AppRoutes, ThePlatformFilterCountsWhatItDrops) {
  // The keys are deliberately not in sorted order, so a filter that sorted them would fail the
  // comparison.
  const AppRoutes fitting = {
      {"/usr/bin/b", "direct"}, {"flatpak:org.a.B", "9"}, {"/usr/bin/a", "direct"}};
  int calls = 0;
  EXPECT_EQ(appRoutesForPlatform(fitting, P::linux, [&](size_t) { ++calls; }), fitting);
  // With nothing dropped the callback is not called at all, rather than called with 0.
  EXPECT_EQ(calls, 0);

  AppRoutes mixed = fitting;
  // One key that does not fit goes into the middle and one to the end, so the count must cover
  // both and the remaining three must close up in their old order.
  mixed.insert(mixed.begin() + 1, {"com.x.y", "direct"});
  mixed.push_back({"firefox", "9"});
  size_t skipped = 0;
  EXPECT_EQ(appRoutesForPlatform(mixed, P::linux, [&](size_t n) { skipped = n; }), fitting);
  EXPECT_EQ(skipped, 2u);
}

TEST(AppRoutes, AGroupListSplitsIntoThisPlatformsPartAndTheOthers) {
  AppRoutePreset mixed("app:1", "Mixed", {"/usr/bin/a", "com.x.y"}, "direct",
                       {{"/usr/bin/a", "A"}, {"com.x.y", "Y"}});
  // Set so that the test can tell whether a split keeps it: both parts of app:1 do.
  mixed.selectedMode = "bypass";
  const AppRoutePreset foreign("app:2", "Phone", {"com.only.phone"}, "123");

  auto here = appRoutePresetsForPlatform({mixed, foreign}, P::linux);
  // The group with phone programs only is left out, not kept as an empty group.
  ASSERT_EQ(here.size(), 1u);
  AppRoutePreset expectedHere("app:1", "Mixed", {"/usr/bin/a"}, "direct", {{"/usr/bin/a", "A"}});
  expectedHere.selectedMode = "bypass";
  EXPECT_EQ(here[0], expectedHere);

  auto others = appRoutePresetsForOtherPlatforms({mixed, foreign}, P::linux);
  ASSERT_EQ(others.size(), 2u);
  // The same id and name appear in both parts, each with just its own packages and labels.
  AppRoutePreset expectedOther("app:1", "Mixed", {"com.x.y"}, "direct", {{"com.x.y", "Y"}});
  expectedOther.selectedMode = "bypass";
  EXPECT_EQ(others[0], expectedOther);
  EXPECT_EQ(others[1], foreign);

  // Where programs are not routed, nothing is this platform's and the others are a fresh read.
  EXPECT_TRUE(appRoutePresetsForPlatform({mixed}, P::unsupported).empty());
  auto copies = appRoutePresetsForOtherPlatforms({mixed}, P::unsupported);
  ASSERT_EQ(copies.size(), 1u);
  // Here the mode is lost, unlike in the split above, so it is also cleared in the expected copy.
  EXPECT_FALSE(copies[0].selectedMode);
  AppRoutePreset expectedCopy = mixed;
  expectedCopy.selectedMode.reset();
  EXPECT_EQ(copies[0], expectedCopy);
}

TEST(AppRoutes, EveryServiceButACompanyOneIsAnExit) {
  struct Case {
    const char* access;
    std::optional<std::string> organisation;
    bool reachable;
  };
  // Either sign is enough to rule a service out: corporate access, or an organisation id even when
  // the access is owner or guest.
  const Case cases[] = {
      {"owner", std::nullopt, true},    {"guest", std::nullopt, true},
      {"external", std::nullopt, true}, {"corporate", std::nullopt, false},
      {"owner", "org-1", false},        {"guest", "org-1", false},
  };
  for (const auto& c : cases) {
    const ActiveService service(
        {.id = "1", .access = c.access, .corporateOrganizationId = c.organisation});
    EXPECT_EQ(splitDestinationReachable(service), c.reachable)
        << c.access << " " << c.organisation.value_or("-");
  }
}

}  // namespace
}  // namespace quelvo
