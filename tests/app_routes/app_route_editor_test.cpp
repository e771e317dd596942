// The program group editor: the order of its rows for the whole visit, programs that are no longer
// installed, the order of the packages it answers, the refusal of an empty group, search and the
// destination of each mode.
#include <gtest/gtest.h>

#include "app_routes/app_routes_fixture.h"
#include "localization/translations.h"

namespace quelvo::testing {
namespace {

const std::vector<InstalledAppInfo> kApps = {
    {"/usr/bin/a", "Alpha"}, {"/usr/bin/b", "Bravo"}, {"/opt/tool/bin/c", "Charlie"}};

class AppRouteEditorTest : public AppRoutesTest {};

TEST_F(AppRouteEditorTest, RowsKeepTheirPlaceAndPackagesKeepTheGroupsOrder) {
  AppRoutePreset group("app:1", "Work", {"/usr/bin/gone", "/usr/bin/b"}, "123",
                       {{"/usr/bin/gone", "Gone app"}});
  openEditor(editorArgs(kApps, group));
  // The ticked installed program, then the ticked one no longer installed, then the rest.
  const std::vector<std::string> order = {"/usr/bin/b", "/usr/bin/gone", "/usr/bin/a",
                                          "/opt/tool/bin/c"};
  EXPECT_EQ(rowKeys(), order);
  const std::string gone = textOf("app-routes-item-/usr/bin/gone");
  EXPECT_TRUE(has(gone, "Gone app"));
  EXPECT_TRUE(has(gone, tr("app_routes_not_installed")));
  EXPECT_TRUE(editor().picked("/usr/bin/gone"));
  EXPECT_FALSE(has(textOf("app-routes-item-/usr/bin/b"), tr("app_routes_not_installed")));

  tapItem("/opt/tool/bin/c");
  tapItem("/usr/bin/a");
  tapItem("/opt/tool/bin/c");  // off and on again: behind a
  tapItem("/opt/tool/bin/c");
  tapItem("/usr/bin/b");  // a package of the group keeps its place
  tapItem("/usr/bin/b");
  EXPECT_EQ(rowKeys(), order);  // ticking moves no row
  EXPECT_TRUE(has(textOf("app-routes-done"), trArgs("app_routes_selected", {"4"})));

  tapKey("app-routes-done");
  ASSERT_TRUE(editorResult.done());
  const auto result = std::any_cast<AppRoutePreset>(editorResult.get());
  EXPECT_EQ(result.id, "app:1");
  EXPECT_EQ(result.name, "Work");
  EXPECT_EQ(result.packages, (std::vector<std::string>{"/usr/bin/gone", "/usr/bin/b", "/usr/bin/a",
                                                       "/opt/tool/bin/c"}));
  EXPECT_EQ(result.destination, "123");  // no mode: the group's own
  EXPECT_EQ(result.labels,
            (std::vector<std::pair<std::string, std::string>>{{"/usr/bin/gone", "Gone app"},
                                                              {"/usr/bin/b", "Bravo"},
                                                              {"/usr/bin/a", "Alpha"},
                                                              {"/opt/tool/bin/c", "Charlie"}}));
  EXPECT_EQ(result.selectedMode, std::nullopt);
}

TEST_F(AppRouteEditorTest, DoneRefusesAnEmptyGroupUntilOneProgramIsTicked) {
  auto args = editorArgs(kApps);
  args.mode = "allowlist";
  args.allowlistDestination = "";
  args.usedByOtherPresets = {{"/usr/bin/a", "Games"}};
  openEditor(std::move(args));
  EXPECT_TRUE(
      has(textOf("app-routes-item-/usr/bin/a"), tr("app_routes_in_preset", {{"name", "Games"}})));
  tester->enterText(byKey(Key("app-routes-name")), "   ");
  tapKey("app-routes-done");
  tapKey("app-routes-done");
  EXPECT_TRUE(shown("app-routes-pick-required"));
  EXPECT_FALSE(editorResult.done());
  tapItem("/usr/bin/a");
  EXPECT_FALSE(shown("app-routes-pick-required"));
  tapKey("app-routes-done");
  ASSERT_TRUE(editorResult.done());
  const auto result = std::any_cast<AppRoutePreset>(editorResult.get());
  EXPECT_EQ(result.id, "app:42");
  EXPECT_EQ(result.name, tr("app_routes_default_name"));
  EXPECT_EQ(result.destination, "");  // allowlist without a destination to give
  EXPECT_EQ(result.selectedMode, "allowlist");
}

TEST_F(AppRouteEditorTest, ModesGiveTheirDestinationsAndSearchFindsAKeyOnly) {
  struct Case {
    const char* tap;  // mode chip to tap, or none
    std::optional<std::string> preset, expected;
  } cases[] = {
      {"app-routes-mode-bypass", "123", "direct"},
      {"app-routes-mode-allowlist", "direct", "77"},
      {nullptr, std::nullopt, ""},  // a new group without a mode routes nothing yet
  };
  for (const auto& k : cases) {
    std::optional<AppRoutePreset> group;
    if (k.preset) group = AppRoutePreset("app:1", "G", {"/usr/bin/a"}, *k.preset);
    auto args = editorArgs(kApps, group);
    args.allowlistDestination = "77";
    openEditor(std::move(args));
    if (!group) tapItem("/usr/bin/a");
    if (k.tap) tapKey(k.tap);
    tapKey("app-routes-done");
    ASSERT_TRUE(editorResult.done());
    EXPECT_EQ(std::any_cast<AppRoutePreset>(editorResult.get()).destination, k.expected);
  }

  openEditor(editorArgs(kApps));
  tester->enterText(byKey(Key("app-routes-search")), "  TOOL/bin ");
  pump();
  EXPECT_EQ(rowKeys(), std::vector<std::string>{"/opt/tool/bin/c"});
  tester->enterText(byKey(Key("app-routes-search")), "nothing like it");
  pump();
  EXPECT_TRUE(shown("app-routes-none-found"));
  tapKey("app-routes-back");
  ASSERT_TRUE(editorResult.done());
  EXPECT_FALSE(editorResult.get().has_value());  // back: no result

  // Names in other scripts are found whatever their case.
  openEditor(editorArgs({{"/usr/bin/a", "Alpha"}, {"/usr/bin/br", "Браузер"}}));
  tester->enterText(byKey(Key("app-routes-search")), "браУЗ");
  pump();
  EXPECT_EQ(rowKeys(), std::vector<std::string>{"/usr/bin/br"});
}

}  // namespace
}  // namespace quelvo::testing
