// The source filter and its choice sheet; the location tile and the reload button.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "features/business/vpn_source_groups.h"
#include "localization/translations.h"
#include "sheet_fixtures.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/buttons/location_tile.h"
#include "widgets/home/sheet/vpn_source_filter.h"
#include "widgets/navigator.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {
namespace {
using sheet_test::service;

// Follows a source choice from the grouping functions up to the widget and then checks the two
// buttons. The makers build one service per source, and the plain functions are tested on lists of
// them first. FilterHarness then mounts the filter inside a navigator, opens its sheet by tapping,
// and logs both what the owner is told and what the recorder gets. The tile and reload tests stand
// apart and use their own testers.
ActiveServicePtr personal(std::string id) { return service(std::move(id)); }
ActiveServicePtr shared(std::string id) {
  return service(std::move(id), [](ActiveServiceFields& f) { f.vpnTier = "shared"; });
}
// The lambda may capture by reference because service calls it before returning.
ActiveServicePtr company(std::string id, std::string org, std::string name) {
  return service(std::move(id), [&](ActiveServiceFields& f) {
    f.corporateOrganizationId = org;
    f.corporateCompanyName = name;
  });
}
ActiveServicePtr guest(std::string id, std::string by) {
  return service(std::move(id), [&](ActiveServiceFields& f) {
    f.access = "guest";
    f.sharedBy = by;
  });
}

TEST(VpnSources, GroupTheServicesAndFallBackToAll) {
  const ActiveServiceList mixed{personal("p1"), guest("g1", "Anna"), shared("s1"),
                                guest("g2", "Boris"), company("c1", "org-1", "Acme")};
  // Groups come in a fixed order and not in that of the list: the first guest stands before the
  // shared service, yet friends follows the company. Asking for the free source adds its group
  // even when it holds no service, hence free:0.
  std::vector<std::string> keys;
  for (auto& [k, list] : vpnSourceGroups(mixed, true))
    keys.push_back(k + ":" + std::to_string(list.size()));
  EXPECT_EQ(keys, (std::vector<std::string>{"personal:1", "shared:1", "company:org-1:1",
                                            "friends:2", "free:0"}));
  // Guests of different people share one source, so Anna's and Boris's services are both in the
  // result.
  EXPECT_EQ(effectiveVpnSource(mixed, "friends", false), "friends");
  EXPECT_EQ(filterVpnSources(mixed, "friends", false).size(), 2u);
  // The last shared service is gone: the stale choice shows everything.
  const ActiveServiceList noShared{personal("p1"), guest("g1", "Anna")};
  EXPECT_EQ(effectiveVpnSource(noShared, "shared", false), "all");
  EXPECT_EQ(filterVpnSources(noShared, "shared", false).size(), 2u);
  // One source only: nothing to choose.
  EXPECT_EQ(effectiveVpnSource({personal("p1")}, "personal", false), "all");
}

// The recorder is global state shared by all tests in the process. The member initializer saves
// the old one before the constructor body replaces it, and the destructor puts it back; otherwise
// later calls would use a lambda pointing to a destroyed harness.
struct FilterHarness {
  WidgetTester t;
  std::vector<std::pair<std::string, std::string>> recorded;
  std::vector<std::string> changed;
  VpnSourceRecorder saved = vpnSourceRecorder();
  FilterHarness() {
    vpnSourceRecorder() = [this](const std::string& s, const std::string& v) {
      recorded.emplace_back(s, v);
    };
  }
  ~FilterHarness() { vpnSourceRecorder() = saved; }
  void show(VpnSourceFilterOptions o) {
    // This replaces any callback in the options, and it must happen before the route lambda copies
    // them.
    o.onChanged = [this](const std::string& k) { changed.push_back(k); };
    NavigatorOptions nav;
    nav.root = true;
    // The options are captured by value because the builder runs after show has returned. The
    // source stays as given: a choice is logged in changed but not fed back into the filter.
    nav.routes["/"] = [o](BuildContext&, const RouteSettings&) {
      return Center(MakeVpnSourceFilter(o));
    };
    t.pumpWidget(Navigator(std::move(nav)));
    t.pumpAndSettle();
  }
  // Settling lets the sheet finish opening, so the taps that follow land on options at their final
  // place.
  void open() {
    t.tap(Key("vpn-source-filter"));
    t.pumpAndSettle();
  }
};

TEST(VpnSourceFilter, OneSourceShowsNoButton) {
  FilterHarness h;
  h.show({.services = {personal("a"), personal("b")}});
  EXPECT_FALSE(h.t.exists(Key("vpn-source-filter")));
}

TEST(VpnSourceFilter, CountsTheOfferedFreeVpnAndNamesTheCompactAll) {
  FilterHarness h;
  // No free service is in the list; includeFree alone adds one. The counts are therefore 2
  // personal + 1 free = 3 in all.
  h.show({.services = {personal("a"), personal("b")}, .includeFree = true, .compact = true});
  EXPECT_TRUE(h.t.exists(byText(tr("vpn_sheet_filter_all"))));
  h.open();
  EXPECT_EQ(h.t.textOf(Key("vpn-source-count-all")), "3");
  EXPECT_EQ(h.t.textOf(Key("vpn-source-count-personal")), "2");
  EXPECT_EQ(h.t.textOf(Key("vpn-source-count-free")), "1");
}

TEST(VpnSourceFilter, CompaniesGetTheirOwnOptionsAndAreRecordedAsCompany) {
  FilterHarness h;
  // The starting source is shared, but no service here is, so the button falls back to the label
  // for all.
  h.show({.services = {company("c1", "org-1", "Acme"), company("c2", "org-2", "Globex"),
                       personal("p")},
          .source = "shared"});
  EXPECT_TRUE(h.t.exists(byText("All VPNs")));
  h.open();
  EXPECT_TRUE(h.t.exists(byText("VPNs from Acme")));
  EXPECT_TRUE(h.t.exists(byText("VPNs from Globex")));
  h.t.tap(Key("vpn-source-option-company:org-2"));
  h.t.pumpAndSettle();
  h.open();
  h.t.tap(Key("vpn-source-option-company:org-1"));
  h.t.pumpAndSettle();
  // The owner gets the full key with the organization, while the recorder gets only the word
  // company for either choice, so the id stays out of what is recorded.
  EXPECT_EQ(h.changed, (std::vector<std::string>{"company:org-2", "company:org-1"}));
  EXPECT_EQ(h.recorded, (std::vector<std::pair<std::string, std::string>>{
                            {"vpn_source_filter", "company"}, {"vpn_source_filter", "company"}}));
}

TEST(VpnSourceFilter, ClosingOrDraggingTheSheetAwayChangesNothing) {
  FilterHarness h;
  // Two sources are needed here, since with one the button would not be shown and the sheet could
  // not be opened.
  h.show({.services = {personal("p"), shared("s")}, .source = "shared"});
  EXPECT_TRUE(h.t.exists(byText("SHARED VPN")));
  h.open();
  h.t.tap(Key("vpn-source-close"));
  h.t.pumpAndSettle();
  EXPECT_FALSE(sheetShown(h.t));
  h.open();
  // The second way out is a drag on the handle; like the close button, it must hide the sheet
  // without choosing or recording anything.
  dragSheet(h.t, Key("sheet-drag-handle"), 600, 1500);
  h.t.pumpAndSettle();
  EXPECT_FALSE(sheetShown(h.t));
  EXPECT_TRUE(h.changed.empty());
  EXPECT_TRUE(h.recorded.empty());
}

TEST(VpnSourceFilter, BuiltInLabelsFollowTheLanguage) {
  EXPECT_EQ(vpnSourceLabel("all", "ru", ""), "Все VPN");
  EXPECT_EQ(vpnSourceLabel("friends", "ru", ""), "VPN от друзей");
  EXPECT_EQ(vpnSourceLabel("company:o", "ru", "Acme"), "VPN от Acme");
  // German has no built-in label here and gets the English one.
  EXPECT_EQ(vpnSourceLabel("personal", "de", ""), "Personal VPNs");
  EXPECT_EQ(vpnSourceLabel("free", "en", ""), "FREE VPN");
}

TEST(LocationTile, FlagsAndDetailsFollowWhatIsGiven) {
  struct Case {
    std::string title;
    std::optional<std::string> code;
    std::string mark;  // "server", "flag" or the initial
  };
  // Without a code, the title decides the mark: "2 Server" gets the server mark, another title its
  // initial in upper case, and an empty one a question mark.
  for (const auto& c : std::vector<Case>{{"2 Server", std::nullopt, "server"},
                                         {"norway", std::nullopt, "N"},
                                         {"", std::nullopt, "?"},
                                         {"Norway", "no", "flag"}}) {
    SCOPED_TRACE("'" + c.title + "'");
    WidgetTester t;
    t.pumpWidget(
        Center(LocationTile({.key = Key("tile"), .title = c.title, .countryCode = c.code})));
    EXPECT_GE(t.sizeOf(Key("tile")).height, 55);
    EXPECT_EQ(t.exists(Key("location-tile-server")), c.mark == "server");
    if (c.mark != "server" && c.mark != "flag") {
      EXPECT_NE(t.textOf(Key("tile")).find(c.mark), std::string::npos);
    }
    size_t images = 0;
    const auto painted = t.paint();  // the calls belong to the recording: keep it
    for (auto& call : painted.calls()) images += call.op == RecordingCanvas::Call::Op::drawImage;
    // Neither the server mark nor an initial adds an image call, so only the flag raises the count
    // from one to two.
    EXPECT_EQ(images, c.mark == "flag" ? 2u : 1u);  // the check mark, and the flag
  }

  struct Details {
    std::optional<std::string> subtitle, detail, note;
    LocationTileDetails want;
  };
  // Texts are trimmed, and blank ones are dropped together with their separator. Subtitle and
  // detail join into the first field, the note stays in the second, and the last field is true
  // just in the row where all three are given.
  const std::vector<Details> details = {
      {std::nullopt, std::nullopt, std::nullopt, {}},
      {std::nullopt, std::nullopt, " 3 days ", {"", "3 days", false}},
      {"Oslo", std::nullopt, "3 days", {"Oslo", "3 days", false}},
      {"Oslo", "via Moscow", "3 days", {"Oslo \u00B7 via Moscow", "3 days", true}},
      {"  ", "via Moscow", std::nullopt, {"via Moscow", "", false}},
  };
  for (const auto& d : details)
    EXPECT_EQ(locationTileDetails(d.subtitle, d.detail, d.note), d.want);
  // The note is set off by two spaces on each side of the dot, while subtitle and detail use one.
  // With no first part, the note stands alone without a dot.
  EXPECT_EQ(locationTileDetails("Oslo", std::nullopt, "3 days").line(), "Oslo  \u00B7  3 days");
  EXPECT_EQ(locationTileDetails(std::nullopt, std::nullopt, "3 days").line(), "3 days");
}

// A tile with a trailing button is two controls: the row named by its place, and the button
// named by its own label, which the row's name does not repeat.
TEST(LocationTile, ItsTrailingButtonIsAControlOfItsOwn) {
  WidgetTester t;
  t.setSize({400, 200});
  int rows = 0, gears = 0;
  t.pumpWidget(Center(LocationTile({.key = Key("tile"),
                                    .title = "Netherlands",
                                    .subtitle = "Amsterdam",
                                    .onPressed = [&] { ++rows; },
                                    .trailingAsset = std::string("assets/x.png"),
                                    .trailingLabel = "Server settings",
                                    .onTrailingPressed = [&] { ++gears; }})));
  std::vector<const SemanticsNode*> pressable;
  // The flattened list holds pointers into this tree, so the root has to stay alive until the last
  // press below.
  const SemanticsNode root = collectSemantics(t.view());
  for (const SemanticsNode* n : flattenSemantics(root))
    if (n->data.onPress) pressable.push_back(n);
  ASSERT_EQ(pressable.size(), 2u);
  std::vector<std::string> names;
  for (const SemanticsNode* n : pressable) names.push_back(n->data.label);
  EXPECT_NE(std::find(names.begin(), names.end(), "Server settings"), names.end())
      << ::testing::PrintToString(names);
  // The order of the two controls is left open: the button is found by its exact label, and the
  // remaining one is taken as the row.
  for (const auto& name : names) {
    if (name == "Server settings") continue;
    EXPECT_NE(name.find("Netherlands"), std::string::npos) << name;
    EXPECT_EQ(name.find("Server settings"), std::string::npos) << name;
  }
  // Each action runs once. If either control triggered the other's callback as well, one counter
  // would read 2 or 0 instead of 1.
  for (const SemanticsNode* n : pressable) n->data.onPress();
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(gears, 1);
}

TEST(ServerListReloadButton, KeepsItsWidthAndStandsUprightAfterLoading) {
  // While loading at normal text size the width is 260. A scale of 1.5 widens it, but only to 288,
  // which is 32 less than the 320 available. The floor of 210 holds even when just 200 is
  // available.
  EXPECT_DOUBLE_EQ(serverListReloadWidth(true, 1.0, 320), 260);
  EXPECT_DOUBLE_EQ(serverListReloadWidth(true, 1.5, 320), 288);
  EXPECT_DOUBLE_EQ(serverListReloadWidth(true, 1.0, 200), 210);
  EXPECT_DOUBLE_EQ(serverListReloadWidth(false, 1.0, 400), 210);

  WidgetTester t;
  t.setSize({320, 600});
  int presses = 0;
  auto show = [&](bool loading) {
    t.pumpWidget(Center(MakeServerListReloadButton(
        {.key = Key("reload"), .loading = loading, .label = "Refresh the list", .onPressed = [&] {
           ++presses;
         }})));
  };
  show(false);
  EXPECT_GE(t.sizeOf(Key("reload")).width, 210);
  t.tap(Key("reload"));
  EXPECT_EQ(presses, 1);
  show(true);
  // Time has to pass before the icon can have turned away from zero.
  t.pump(Duration(300));
  t.tap(Key("reload"));
  // The count stays at 1: a tap while loading is ignored.
  EXPECT_EQ(presses, 1);
  // The icon is looked up anew on each call, because a rebuild can replace the widget that holds
  // the rotation.
  auto rotation = [&] {
    return t.find(Key("server-list-reload-icon"))->widget().as<TransformWidget>()->o.rotation;
  };
  EXPECT_GT(rotation(), 0);
  show(false);
  t.pump();
  EXPECT_EQ(rotation(), 0);
  // A spinner still running would keep asking for frames, so settling shows that the animation has
  // stopped and not just that the icon looks upright.
  EXPECT_TRUE(t.pumpAndSettle());
}

}  // namespace
}  // namespace quelvo
