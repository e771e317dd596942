// The location sheet: its stops and toggling, island drags and flings, the selected service on
// top, the compact and handle-only layouts and the drag report.
#include "widgets/home/sheet/vpn_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sheet_fixtures.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/home/sheet/selected_location_heading.h"
#include "widgets/text.h"

namespace quelvo {
namespace {
using sheet_test::service;

// Checks the location sheet in two layers. The motion tests call the functions that choose the
// next stop, using plain numbers; the others mount the whole sheet through SheetHarness and drive
// it with taps, keys, pointer moves and controller jumps. Sizes are fractions of the height, and
// the harness uses the stops 0.2, 0.5 and 0.9. A test edits the harness data or options first,
// then calls show, which copies the data into the options and mounts the sheet. Animated moves
// need settle or a timed pump before the size is read.
TEST(VpnSheetMotion, TogglesBetweenTheStops) {
  struct Case {
    std::string name;
    std::optional<double> mid;
    double from;
    // False is a click, true is activation by a remote. They differ only with three stops: at the
    // middle a click collapses, while the remote goes on to the top.
    bool cycle;
    double to;
  };
  // Sizes close to a stop count as that stop: 0.21 and 0.22 are taken as collapsed, and 0.885 as
  // fully open. A middle stop at 0.896 is only 0.004 below the top and is dropped, so a click from
  // 0.2 goes straight to 0.9.
  const double min = 0.2, max = 0.9;
  const std::vector<Case> cases = {
      {"two stops: click collapsed opens fully", std::nullopt, 0.2, false, max},
      {"two stops: click open collapses", std::nullopt, 0.9, false, min},
      {"two stops: remote collapsed opens fully", std::nullopt, 0.21, true, max},
      {"two stops: remote open collapses", std::nullopt, 0.9, true, min},
      {"middle too close to the top: two stops", 0.896, 0.2, false, max},
      {"three stops: click collapsed goes to the middle", 0.5, 0.2, false, 0.5},
      {"three stops: click at the middle collapses", 0.5, 0.5, false, min},
      {"three stops: click at the top collapses", 0.5, 0.9, false, min},
      {"three stops: remote collapsed to the middle", 0.5, 0.22, true, 0.5},
      {"three stops: remote middle to full", 0.5, 0.5, true, max},
      {"three stops: remote full collapses", 0.5, 0.885, true, min},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(vpnSheetToggleTarget(c.from, min, c.mid, max, c.cycle), c.to);
  }
}

TEST(VpnSheetMotion, AnIslandDragSettlesOnTheNearestStopOrOneStopOnAFling) {
  struct Case {
    std::string name;
    double current;
    // The size at which the drag began. A fling is counted from here, not from the point of
    // release.
    std::optional<double> start;
    // Negative is upward. In these cases a speed of up to 300 settles on the nearest stop, and 600
    // or more counts as a fling.
    double velocity;
    double to;
  };
  const std::vector<Case> cases = {
      {"slow, near the middle", 0.52, 0.2, 100, 0.5},
      {"slow, tie goes to the earlier stop", 0.35, 0.2, 0, 0.2},
      {"slow, near the top", 0.8, 0.5, -300, 0.9},
      {"fling up from collapsed stops at the middle", 0.85, 0.2, -900, 0.5},
      {"fling down from the top stops at the middle", 0.25, 0.9, 900, 0.5},
      {"fling down from collapsed stays collapsed", 0.2, 0.2, 600, 0.2},
      {"fling up from the top stays at the top", 0.9, 0.9, -600, 0.9},
      {"no start: a fling counts as a slow release", 0.85, std::nullopt, -900, 0.9},
  };
  // A release at 0.85 is nearest to 0.9, but a fling that began at 0.2 moves one stop only and
  // ends at 0.5. Without a known start the same release ends at 0.9. A slow release at 0.35 is
  // 0.15 away from both 0.2 and 0.5, and the lower stop wins.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(vpnSheetSnapTarget(c.current, c.start, c.velocity, 0.2, 0.5, 0.9), c.to);
  }
}

// The option callbacks capture this, so a harness must stay where it was created and must not be
// copied or moved.
struct SheetHarness {
  WidgetTester t;
  DraggableSheetController controller;
  FocusNode island{"VPN sheet"};
  ScrollController* list = nullptr;
  int collapsed = 0;
  int drags = 0;
  VpnSheetData data;
  VpnSheetOptions options;

  SheetHarness() {
    // Eight services give the list enough rows to scroll in the collapse test.
    for (int i = 0; i < 8; ++i) data.services.push_back(service("s" + std::to_string(i)));
    data.visibleServices = data.services;
    data.selectedId = "s0";
    options = {.onUserDrag = [this] { ++drags; },
               .midSize = 0.5,
               .availableHeight = 720,
               .onScrollController = [this](ScrollController& sc) { list = &sc; },
               .controller = &controller,
               .minSize = 0.2,
               .maxSize = 0.9,
               .islandFocus = &island,
               .onCollapsed = [this] { ++collapsed; }};
  }
  // Copies data into the options on each call, so a change to data has no effect on the mounted
  // sheet until show runs again.
  void show() {
    options.data = data;
    t.pumpWidget(Stack({MakeVpnSheet(options)}, {.fit = StackFit::expand}));
    t.pumpAndSettle();
  }
  double size() const { return controller.size(); }
  // 400 ms is long enough for a toggle to reach its stop.
  void settle() { t.pump(Duration(400)); }
};

TEST(VpnSheet, ClicksAndRemoteActivationMoveBetweenTheStops) {
  SheetHarness h;
  h.show();
  EXPECT_DOUBLE_EQ(h.size(), 0.2);
  h.t.tap(Key("vpn-sheet-island"));
  h.settle();
  EXPECT_DOUBLE_EQ(h.size(), 0.5);
  h.t.tap(Key("vpn-sheet-island"));
  h.settle();
  // The second click starts at the middle and collapses. Only this move raises the collapsed
  // counter, not the opening before it.
  EXPECT_DOUBLE_EQ(h.size(), 0.2);
  EXPECT_EQ(h.collapsed, 1);

  h.island.requestFocus();
  h.t.pump();
  std::vector<double> seen;
  for (int i = 0; i < 3; ++i) {
    h.t.sendKey("Enter");
    h.settle();
    seen.push_back(h.size());
  }
  // The remote climbs through the middle to the top and collapses on the third press, which brings
  // the counter to 2.
  EXPECT_EQ(seen, (std::vector<double>{0.5, 0.9, 0.2}));
  EXPECT_EQ(h.collapsed, 2);
}

TEST(VpnSheet, CollapsingByToggleTakesTheListToItsTopFirst) {
  SheetHarness h;
  h.show();
  h.controller.jumpTo(0.9);
  h.t.pump();
  h.t.pump();
  ASSERT_NE(h.list, nullptr);
  h.list->jumpTo(200);
  ASSERT_GT(h.list->offset(), 0);
  h.t.tap(Key("vpn-sheet-island"));
  // Checked before any time passes: the list is reset and the collapse reported as the move
  // begins, not when it ends. The second check of the counter below shows that arriving does not
  // report it again.
  EXPECT_EQ(h.list->offset(), 0);
  EXPECT_EQ(h.collapsed, 1);
  h.settle();
  EXPECT_DOUBLE_EQ(h.size(), 0.2);
  EXPECT_EQ(h.collapsed, 1);
}

TEST(VpnSheet, IslandDragsSnapInTwoHundredMilliseconds) {
  SheetHarness h;
  h.show();
  // Slow: up by 0.3 of the height, released near the middle.
  const Offset at = h.t.rectOf(Key("vpn-sheet-island")).center();
  h.t.view().pointerDown(at);
  // Twelve steps of 18.6 px over 600 ms add up to 223.2 px, 0.31 of 720. From 0.2 that leads to
  // about 0.51 rather than exactly 0.5, so the snap still has a distance to cover.
  for (int i = 1; i <= 12; ++i) {
    h.t.clock().advance(Duration(50));
    h.t.view().pointerMove({at.x, at.y - i * 0.31 * 720 / 12});
  }
  // The second argument is the release velocity; 50 upward is slow enough for the nearest stop to
  // win.
  h.t.view().pointerUp({at.x, at.y - 0.31 * 720}, Offset{0, -50});
  h.t.pump(Duration(100));
  EXPECT_NE(h.size(), 0.5);
  // 100 ms after the release the sheet is still on its way; at 210 ms the snap of 200 ms must be
  // over.
  h.t.pump(Duration(110));
  EXPECT_DOUBLE_EQ(h.size(), 0.5);

  // A fast fling upward from collapsed stops at the middle even when released near the top.
  h.controller.jumpTo(0.2);
  h.t.pump();
  // The island has moved with the sheet, so its position has to be read again.
  const Offset from = h.t.rectOf(Key("vpn-sheet-island")).center();
  h.t.view().pointerDown(from);
  h.t.view().pointerMove({from.x, from.y - 0.3 * 720});
  h.t.view().pointerMove({from.x, from.y - 0.62 * 720});
  // 0.62 above the start is about 0.82, closer to 0.9 than to 0.5. Only the rule of one stop per
  // fling leads to the middle here.
  h.t.view().pointerUp({from.x, from.y - 0.62 * 720}, Offset{0, -1500});
  h.t.pump(Duration(210));
  EXPECT_DOUBLE_EQ(h.size(), 0.5);
}

TEST(VpnSheet, TheSelectedServiceHeadsTheSheetAndAPickOpensIt) {
  SheetHarness h;
  h.show();
  EXPECT_TRUE(h.t.exists(Key("vpn-sheet-a-handle")));
  EXPECT_TRUE(h.t.exists(Key("vpn-sheet-state")));
  EXPECT_TRUE(h.t.exists(Key("vpn-sheet-active-gear")));
  auto* heading = h.t.find(Key("vpn-sheet-a-handle"))->widget().as<SelectedLocationHeadingWidget>();
  ASSERT_NE(heading, nullptr);
  EXPECT_FALSE(heading->o.expanded);
  // Narrower than 420 px: the smaller title.
  EXPECT_DOUBLE_EQ(heading->o.titleSize, 20);
  h.controller.jumpTo(0.5);
  h.t.pump();
  // Looked up again after the frame, because the pointer from before may belong to a widget that
  // has since been replaced.
  heading = h.t.find(Key("vpn-sheet-a-handle"))->widget().as<SelectedLocationHeadingWidget>();
  EXPECT_TRUE(heading->o.expanded);

  // Without a selected service a pick element takes the place of the heading, and tapping it opens
  // the sheet to the middle, like a click on the island.
  h.data.selectedId.reset();
  h.controller.jumpTo(0.2);
  h.show();
  ASSERT_TRUE(h.t.exists(Key("vpn-sheet-a-pick")));
  h.t.tap(Key("vpn-sheet-a-pick"));
  h.settle();
  EXPECT_DOUBLE_EQ(h.size(), 0.5);
}

// Whether f lies under an element whose key starts with ancestor.
bool inside(WidgetTester& t, const Finder& f, const std::string& ancestor) {
  // Starts at the found element itself and walks up through its parents; rfind with position 0
  // tests for a prefix.
  for (Element* e = t.find(f); e; e = e->parent())
    if (!e->widget()->key.empty() && e->widget()->key.value().rfind(ancestor, 0) == 0) return true;
  // Also the answer when f finds nothing, since the loop then does not run. The count check on the
  // filter below rules that out for the header.
  return false;
}

TEST(VpnSheet, ShortScreensMoveTheHeaderAndTheExtrasIntoTheList) {
  struct Case {
    double height;
    double titleSize;
    bool headerInList, extrasInList;
  };
  for (const Case& c :
       std::vector<Case>{{800, 24, false, false}, {650, 20, true, false}, {550, 20, true, true}}) {
    SCOPED_TRACE(c.height);
    SheetHarness h;
    // The width of 480 is above the 420 px limit for the small title, so the smaller title at 650
    // and 550 comes from the height. availableHeight stays at 720 in all three cases, which leaves
    // the window height as the only difference.
    h.t.setSize({480, c.height});
    h.data.listHeader = {Text("filter", {.key = Key("filter")})};
    h.data.activeExtras = {Text("extra", {.key = Key("extra")})};
    h.show();
    h.controller.jumpTo(0.9);
    h.t.pump();
    h.t.pump();
    EXPECT_EQ(h.t.count(Key("filter")), 1u);
    // The header moves into the list first, at 650; the extras follow only at 550. In both places
    // the filter must exist once, not twice.
    EXPECT_EQ(inside(h.t, Key("filter"), "vpn-list-body"), c.headerInList);
    EXPECT_EQ(inside(h.t, Key("extra"), "vpn-sheet-a-collapsed"), !c.extrasInList);
    auto* heading =
        h.t.find(Key("vpn-sheet-a-handle"))->widget().as<SelectedLocationHeadingWidget>();
    EXPECT_DOUBLE_EQ(heading->o.titleSize, c.titleSize);
  }
}

TEST(VpnSheet, HandleOnlyShowsTheStripUntilTheSheetRises) {
  SheetHarness h;
  h.options.handleOnly = true;
  h.show();
  EXPECT_TRUE(h.t.exists(Key("vpn-sheet-a-handle")));
  // The strip is 10 high, and the heading is in the tree but transparent.
  EXPECT_EQ(h.t.sizeOf(Key("vpn-sheet-a-handle")).height, 10);
  EXPECT_EQ(h.t.opacityOf(Key("vpn-sheet-a-heading")), 0.0);
  // The heading appears between 0.004 and 0.006 above the collapsed size, so a tiny rounding
  // difference at the bottom does not reveal it.
  h.controller.jumpTo(0.204);
  h.t.pump();
  EXPECT_EQ(h.t.opacityOf(Key("vpn-sheet-a-heading")), 0.0);
  h.controller.jumpTo(0.206);
  h.t.pump();
  EXPECT_EQ(h.t.opacityOf(Key("vpn-sheet-a-heading")), 1.0);
}

TEST(VpnSheet, OnlyVerticalMovesOverTheSheetReportADrag) {
  SheetHarness h;
  h.show();
  h.controller.jumpTo(0.9);
  h.t.pump();
  h.t.pump();
  const Offset at = h.t.rectOf(Key("vpn-routes-list")).center();
  h.t.view().pointerDown(at);
  // Six pixels sideways report nothing, while a single pixel down is enough afterwards. The
  // pointer is over the list here, so moves outside the island are reported as well.
  h.t.view().pointerMove({at.x + 6, at.y});
  EXPECT_EQ(h.drags, 0);
  h.t.view().pointerMove({at.x + 6, at.y + 1});
  EXPECT_EQ(h.drags, 1);
  h.t.view().pointerUp({at.x + 6, at.y + 1});
}

TEST(VpnSheet, TheIslandShowsAnUpDownCursor) {
  SheetHarness h;
  h.show();
  h.t.hover(Key("vpn-sheet-island"));
  EXPECT_EQ(h.t.view().mouseCursor(), "ns-resize");
  // The gear has to be free of the island's resize cursor, as it is a button and not a place to
  // drag.
  h.t.hoverAt(h.t.rectOf(Key("vpn-sheet-active-gear")).center());
  EXPECT_EQ(h.t.view().mouseCursor(), "");
}

// The selected service heads the sheet, so the list must leave its row out even when that empties
// the list.
TEST(VpnSheet, OneServiceIsShownOnTopOnly) {
  SheetHarness h;
  h.data.services = {service("only")};
  h.data.visibleServices = h.data.services;
  h.data.selectedId = "only";
  h.show();
  h.controller.jumpTo(0.9);
  h.t.pump();
  h.t.pump();
  EXPECT_TRUE(h.t.exists(Key("vpn-sheet-a-handle")));
  EXPECT_FALSE(h.t.exists(Key("vpn-route-tile-only")));
}

}  // namespace
}  // namespace quelvo
