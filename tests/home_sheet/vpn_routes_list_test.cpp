// The service list of the location sheet: search from five services on, groups and their
// headers, no results, the meta line, the split badge row and the collapsed list.
#include "widgets/home/sheet/vpn_routes_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "localization/translations.h"
#include "sheet_fixtures.h"
#include "support/sanitizer_build.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/draggable_sheet.h"
#include "widgets/home/sheet/vpn_route_tile.h"
#include "widgets/home/sheet/vpn_split_exits_line.h"
#include "widgets/root_view.h"
#include "widgets/text.h"

namespace quelvo {
namespace {
using sheet_test::service;

// Mounts the service list in a widget tester with hand-made services and reads the result back
// through widget keys. place builds one service, dataOf wraps services into sheet data, and
// ListHarness mounts that data and turns the row keys back into service ids, so most checks come
// down to comparing id lists. Input goes in as typed queries, taps, hovers and scroll jumps, and a
// frame is pumped before the rebuilt tree is read. The meta line and the split badge row are
// checked twice: first their layout functions with made-up widths, then the widgets themselves.
ActiveServicePtr place(std::string id, std::string country, std::string city,
                       std::string label = "",
                       std::function<void(ActiveServiceFields&)> more = {}) {
  return service(std::move(id), [&](ActiveServiceFields& f) {
    f.countryNames = {{"en", country}};
    f.cityNames = {{"en", city}};
    f.label = label;
    // The address and the paid-until date are the same for all places, so a search that looked at
    // either of them would return the whole list instead of nothing.
    f.ipv4 = "198.51.100.7";
    f.paidUntil = "2031-02-03T00:00:00";
    // Runs last, so a test can override any of the defaults set above.
    if (more) more(f);
  });
}

// Without a second argument the visible services equal all services, as if no filter were set.
// Passing a shorter list keeps the total and shrinks only what is shown.
VpnSheetData dataOf(ActiveServiceList all, std::optional<ActiveServiceList> visible = {}) {
  VpnSheetData d;
  d.services = all;
  d.visibleServices = visible.value_or(all);
  return d;
}

// Keeps one tester across several show calls, so a second call updates the mounted list instead of
// starting from an empty tree. It passes no onSelect and no scroll controller; tests that need
// those mount the list themselves.
struct ListHarness {
  WidgetTester t;
  void show(VpnSheetData data, bool hideSelected = false, Widgets head = {}) {
    t.pumpWidget(MakeVpnRoutesList(
        {.data = std::move(data), .head = std::move(head), .hideSelected = hideSelected}));
    t.pump();
  }
  // Recovers the service ids by cutting the common prefix off the row keys: "vpn-route-tile-s0"
  // gives "s0". Only rows that are built at the moment are found, which the long-list test relies
  // on.
  std::vector<std::string> rows() const {
    std::vector<std::string> ids;
    for (auto* e : t.findAll(byKeyPrefix("vpn-route-tile-")))
      ids.push_back(e->widget()->key.value().substr(std::string("vpn-route-tile-").size()));
    return ids;
  }
};

// The limit of five looks at services, not at visibleServices. Four services give no search field,
// while five with a filter that leaves one still give it, although a single row is on screen.
TEST(VpnRoutesList, SearchShowsFromFiveServicesCountedBeforeTheFilter) {
  ListHarness h;
  ActiveServiceList four;
  for (int i = 0; i < 4; ++i) four.push_back(place("s" + std::to_string(i), "Norway", "Oslo"));
  h.show(dataOf(four));
  EXPECT_FALSE(h.t.exists(Key("vpn-routes-search")));
  auto five = four;
  five.push_back(place("s4", "Norway", "Oslo"));
  h.show(dataOf(five, ActiveServiceList{five[0]}));
  EXPECT_TRUE(h.t.exists(Key("vpn-routes-search")));
  EXPECT_EQ(h.rows(), (std::vector<std::string>{"s0"}));
}

TEST(VpnRoutesList, AQueryMatchesPlacesAndLabelsButNeverAddressesOrDates) {
  ListHarness h;
  ActiveServiceList all{place("no", "Norway", "Oslo", "Work"), place("de", "Germany", "Berlin"),
                        place("fi", "Finland", "Helsinki", "Family"),
                        place("nl", "Netherlands", "Amsterdam"),
                        place("se", "Sweden", "Stockholm")};
  std::vector<std::string> searches;
  VpnSheetData data = dataOf(all);
  // Records each report as a word, so that both the order and the number of reports can be checked
  // after all queries have run.
  data.onSearchActive = [&](bool on) { searches.push_back(on ? "on" : "off"); };
  h.show(data);
  struct Case {
    std::string query;
    std::vector<std::string> rows;
  };
  // The queries run one after another in the same field, so each also checks that the previous
  // filter is gone. "  BERL " finds Berlin, which needs trimming and case folding; "land" sits in
  // the middle of Finland and at the end of Netherlands; "198.51", "2031" and "feb" would match
  // all five rows if addresses or dates, raw or formatted, were searched.
  const std::vector<Case> cases = {
      {"", {"no", "de", "fi", "nl", "se"}},
      {"  BERL ", {"de"}},
      {"oslo", {"no"}},
      {"fam", {"fi"}},
      {"land", {"fi", "nl"}},
      {"198.51", {}},
      {"2031", {}},
      {"feb", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.query + "'");
    h.t.enterText(Key("vpn-routes-search"), c.query);
    h.t.pump();
    EXPECT_EQ(h.rows(), c.rows);
    // The no-results message appears exactly when the rows are gone, and the add button stays in
    // both cases.
    EXPECT_EQ(h.t.exists(Key("vpn-sheet-no-results")), c.rows.empty());
    EXPECT_TRUE(h.t.exists(Key("vpn-routes-add")));
  }
  // Typing focused the field: the search went active once and stays so while a query is set.
  ASSERT_FALSE(searches.empty());
  EXPECT_EQ(searches.front(), "on");
  // Exactly one "on" over eight queries also shows that the search does not switch off and on
  // again between them, since that would add a second "on".
  EXPECT_EQ(std::count(searches.begin(), searches.end(), "on"), 1);
}

// A header is left out only for a lone personal group. A company gets its header even when it is
// the only group, and the header key ends in the organization id, not in the company name.
TEST(VpnRoutesList, GroupHeadersShowForSeveralGroupsAndAlwaysForACompany) {
  auto shared = [](ActiveServiceFields& f) { f.vpnTier = "shared"; };
  auto company = [](ActiveServiceFields& f) {
    f.corporateOrganizationId = "org-7";
    f.corporateCompanyName = "Acme";
  };
  struct Case {
    std::string name;
    ActiveServiceList services;
    std::vector<std::string> headers;
  };
  const std::vector<Case> cases = {
      {"one personal group", {place("a", "Norway", "Oslo"), place("b", "Norway", "Bergen")}, {}},
      {"personal and shared",
       {place("a", "Norway", "Oslo"), place("b", "Norway", "Bergen", "", shared)},
       {"vpn-group-header-personal", "vpn-group-header-shared"}},
      {"one company",
       {place("c", "Norway", "Oslo", "", company)},
       {"vpn-group-header-company:org-7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness per case keeps headers of the previous case out of the tree.
    ListHarness h;
    h.show(dataOf(c.services));
    std::vector<std::string> headers;
    for (auto* e : h.t.findAll(byKeyPrefix("vpn-group-header-")))
      headers.push_back(e->widget()->key.value());
    EXPECT_EQ(headers, c.headers);
  }
  // The company group also has a subscription element, keyed by the organization id.
  ListHarness h;
  h.show(dataOf({place("c", "Norway", "Oslo", "", company)}));
  EXPECT_TRUE(h.t.exists(Key("vpn-subscription-org-7")));
}

// Uses five services because the search field needs that many. "berlin" leaves only b, yet the
// personal count stays at 3 for a, b and c, as it is taken before the search. The shared group has
// no match left, so its header goes too.
TEST(VpnRoutesList, AGroupCountsAllItsServicesWhileASearchHidesSome) {
  ListHarness h;
  auto shared = [](ActiveServiceFields& f) { f.vpnTier = "shared"; };
  h.show(dataOf({place("a", "Norway", "Oslo"), place("b", "Germany", "Berlin"),
                 place("c", "Finland", "Turku"), place("d", "Spain", "Madrid", "", shared),
                 place("e", "Italy", "Rome", "", shared)}));
  h.t.enterText(Key("vpn-routes-search"), "berlin");
  h.t.pump();
  EXPECT_EQ(h.rows(), (std::vector<std::string>{"b"}));
  EXPECT_EQ(h.t.textOf(Key("vpn-group-count-personal")), "3");
  EXPECT_FALSE(h.t.exists(Key("vpn-group-header-shared")));
}

TEST(VpnRoutesList, TheSelectedServiceShownAboveIsNotRepeated) {
  ListHarness h;
  auto only = place("only", "Norway", "Oslo");
  VpnSheetData data = dataOf({only});
  data.selectedId = "only";
  // With hideSelected off, the selected service is an ordinary row that carries the selected tile.
  h.show(data, false);
  EXPECT_TRUE(h.t.exists(Key("location-tile-selected")));
  // With it on, the only service moves out of the list and the head takes its place. The list is
  // then empty without a search having failed, so the no-results message must stay away.
  h.show(data, true, {Text("selected above", {.key = Key("head")})});
  EXPECT_TRUE(h.rows().empty());
  EXPECT_TRUE(h.t.exists(Key("head")));
  EXPECT_FALSE(h.t.exists(Key("vpn-sheet-no-results")));
}

TEST(VpnRoutesList, RowsCallBackWithTheirService) {
  ListHarness h;
  std::vector<std::string> log;
  VpnSheetData data = dataOf({place("a", "Norway", "Oslo"), place("b", "Germany", "Berlin")});
  data.onSettings = [&](const ActiveServicePtr& s) { log.push_back("gear " + s->id); };
  data.onAddServer = [&] { log.push_back("add"); };
  // An empty Widget stands for no notice, so only row b gets one.
  data.rowNotice = [](const ActiveServicePtr& s) {
    return s->id == "b" ? Text("notice", {.key = Key("notice-b")}) : Widget();
  };
  // Mounted directly because onSelect belongs to the list's own options, beside data, and show
  // does not pass it on.
  h.t.pumpWidget(MakeVpnRoutesList({.data = data, .onSelect = [&](const ActiveServicePtr& s) {
                                      log.push_back("select " + s->id);
                                    }}));
  h.t.pump();
  // The gear lies within a row that can be tapped itself. The log would hold an extra "select b"
  // if a tap on the gear also reached the row.
  h.t.tap(Key("vpn-route-tile-a"));
  h.t.tap(Key("vpn-route-gear-b"));
  h.t.tap(Key("vpn-routes-add"));
  EXPECT_EQ(log, (std::vector<std::string>{"select a", "gear b", "add"}));
  EXPECT_TRUE(h.t.exists(Key("notice-b")));

  // The gear says what it opens when the pointer rests on it.
  h.t.hover(Key("vpn-route-gear-a"));
  // Advances by the tooltip delay itself, so the check follows that constant if it changes.
  h.t.pump(RootView::kTooltipDelay);
  ASSERT_TRUE(h.t.exists(Key("tooltip")));
  EXPECT_EQ(h.t.textOf(Key("tooltip")), tr("vpn_sheet_settings"));
}

TEST(VpnMeta, ATooWideLineBreaksIntoOneLinePerItem) {
  // Takes one unit per byte, which makes the widths countable without a font. In UTF-8 the joined
  // line is 62 wide: 32 for the text, 18 for the six isolate marks and 12 for the two separators.
  const auto measure = [](const std::string& t) { return static_cast<double>(t.size()); };
  const std::vector<std::string> three{"IP 10.0.0.1", "Until Feb 3, 2031", "Work"};
  const std::string joined = vpnMetaJoined(three);
  EXPECT_EQ(
      joined,
      "\u2068IP 10.0.0.1\u2069  \u00B7  \u2068Until Feb 3, 2031\u2069  \u00B7  \u2068Work\u2069");
  EXPECT_EQ(vpnMetaLines(three, 1000, measure), (std::vector<std::string>{joined}));
  // At 20 the joined line of 62 does not fit, so each item gets its own line, without isolate
  // marks or separators. The longest item, the date, is 17 wide.
  EXPECT_EQ(vpnMetaLines(three, 20, measure), three);
  // A single item is returned unchanged even when it is wider than the limit, because there is
  // nothing left to break.
  EXPECT_EQ(vpnMetaLines({"a rather long single item"}, 3, measure),
            (std::vector<std::string>{"a rather long single item"}));
  EXPECT_TRUE(vpnMetaLines({}, 100, measure).empty());

  WidgetTester t;
  // The same rule with real text measurement: at 120 px the three items need three Text widgets.
  t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                      .child = SizedBox({.width = 120, .child = VpnMeta(three)})}));
  EXPECT_EQ(t.count(byTypeName("Text")), 3u);
  t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                      .child = SizedBox({.width = 120, .child = VpnMeta({"Only item"})})}));
  EXPECT_TRUE(t.exists(byText("Only item")));
}

// Builds one rule line per country and, with direct set, a final line for the direct route.
// countries must not exceed 8, the length of codes, because the index is not checked.
SplitExits exitsOf(int countries, bool direct = false) {
  SplitExits e;
  const char* codes[] = {"de", "fi", "nl", "se", "it", "es", "pl", "cz"};
  for (int i = 0; i < countries; ++i)
    e.lines.push_back(
        {SplitLineKind::rule,
         {service("x" + std::to_string(i), [&](ActiveServiceFields& f) { f.flag = codes[i]; }),
          false}});
  if (direct) e.lines.push_back({SplitLineKind::rest, SplitExit::directRoute()});
  return e;
}

TEST(VpnSplitBadgeRow, FitsFlagsToTheWidth) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string name;
    std::optional<SplitExits> exits;
    double width;
    // The expected values are, in order: whether the wide form with the names is used, how many
    // flags are drawn, and how many exits are left for the "+n" text.
    VpnSplitRowLayout layout;
  };
  // chip 60, country 50, "+n" 12
  const std::vector<Case> cases = {
      {"no exits", std::nullopt, 300, {false, 0, 0}},
      {"seven, unbounded", exitsOf(7), inf, {false, 4, 3}},
      {"seven, 200 px", exitsOf(7), 200, {false, 4, 3}},
      {"seven, 150 px", exitsOf(7), 150, {false, 3, 4}},
      {"seven, narrowest", exitsOf(7), 10, {false, 1, 6}},
      {"two, wide", exitsOf(2), 400, {false, 2, 0}},
      {"one country and direct, wide", exitsOf(1, true), 400, {true, 0, 0}},
      {"one country and direct, just fits",
       exitsOf(1, true),
       60 + 6 + 18 + 5 + 50 + 21 + 2,
       {true, 0, 0}},
      {"one country and direct, narrow", exitsOf(1, true), 150, {false, 2, 0}},
      {"one country, unbounded", exitsOf(1), inf, {false, 1, 0}},
  };
  // At most four flags are drawn even without a width limit, so seven exits give 4 and "+3"; at
  // 150 px one more flag gives way, and at 10 px one flag still remains. The wide form needs one
  // country plus the direct route and 60 + 6 + 18 + 5 + 50 + 21 + 2 = 162 px. At 150 px the same
  // exits fall back to two flags, the direct route counting as one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vpnSplitRowLayout(c.exits, c.width, 60, 50, 12), c.layout);
  }
}

TEST(VpnSplitBadgeRow, DrawsTheChipFlagsAndTheRest) {
  WidgetTester t;
  // Inside this Row the badge row draws the same 4 flags and "+3" as the unbounded case above.
  t.pumpWidget(
      Align({.alignment = Alignment::topLeft(),
             .child = Row({VpnSplitBadgeRow(exitsOf(7))}, {.mainAxisSize = MainAxisSize::min})}));
  EXPECT_TRUE(t.exists(Key("vpn-tag-split")));
  EXPECT_EQ(t.count(byKeyPrefix("vpn-split-flag-")), 4u);
  EXPECT_EQ(t.textOf(Key("vpn-split-more")), "+3");

  // 30 px is too little for the full row, yet one flag is kept.
  t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                      .child = SizedBox({.width = 30, .child = VpnSplitBadgeRow(exitsOf(7))})}));
  EXPECT_EQ(t.count(byKeyPrefix("vpn-split-flag-")), 1u);

  // Without exits the chip stands alone: no flags and no "+n".
  t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                      .child = SizedBox({.width = 300, .child = VpnSplitBadgeRow(std::nullopt)})}));
  EXPECT_TRUE(t.exists(Key("vpn-tag-split")));
  EXPECT_EQ(t.count(byKeyPrefix("vpn-split-flag-")), 0u);
  EXPECT_FALSE(t.exists(Key("vpn-split-more")));

  // 380 px is enough for the wide form, which has separate elements for the country and the direct
  // route.
  t.pumpWidget(
      Align({.alignment = Alignment::topLeft(),
             .child = SizedBox({.width = 380, .child = VpnSplitBadgeRow(exitsOf(1, true))})}));
  EXPECT_TRUE(t.exists(Key("vpn-split-country")));
  EXPECT_TRUE(t.exists(Key("vpn-split-direct")));
}

// Only the service with splitTunneling gets the badge row, so the count over both rows is 1.
TEST(VpnRoutesList, SplitRoutedRowsCarryTheBadgeRow) {
  ListHarness h;
  h.show(dataOf({place("a", "Norway", "Oslo", "", [](auto& f) { f.splitTunneling = true; }),
                 place("b", "Norway", "Bergen")}));
  EXPECT_EQ(h.t.count(Key("vpn-split-badge-row")), 1u);
  EXPECT_FALSE(h.t.exists(Key("vpn-tag-expiring")));
}

TEST(VpnRoutesList, ALongListBuildsTheRowsInViewAndReachesItsLastRowAndItsMatches) {
  ScrollController scroll;  // outlives the list that uses it
  ListHarness h;
  // A company's list; a third of it under AddressSanitizer, where building 3,000 records alone
  // takes most of a test's time (the whole list is walked in the ci tree: tests/ci_walks.txt).
  const int n = testing::kUnderAddressSanitizer ? 1000 : 3000;
  ActiveServiceList all;
  for (int i = 0; i < n; ++i)
    all.push_back(place("s" + std::to_string(i), "Norway", "Oslo", "Office " + std::to_string(i)));
  std::vector<double> heights;
  VpnSheetData data = dataOf(all);
  data.onListHeight = [&](double v) { heights.push_back(v); };
  h.t.pumpWidget(MakeVpnRoutesList({.data = data, .scrollController = &scroll}));
  h.t.pump();
  const size_t built = h.rows().size();
  // The upper limit of 60 is what proves that rows are built on demand: it holds for 1,000 and
  // 3,000 services alike.
  EXPECT_GT(built, 0u);
  EXPECT_LT(built, 60u);
  // The height counts every row, built or not.
  ASSERT_FALSE(heights.empty());
  // Expects more than 40 px per service, which is 120,000 px for 3,000 of them. A height summed
  // over the built rows alone would stay far below that.
  EXPECT_GT(heights.back(), n * 40.0);

  // Reads maxExtent again before each jump, so the test still arrives if the extent changes while
  // rows near the end are being built. It gives up after 20 frames.
  const bool reached = [&] {
    for (int frame = 0; frame < 20; ++frame) {
      scroll.jumpTo(scroll.maxExtent());
      h.t.pump();
      if (h.t.exists(Key("vpn-route-tile-s" + std::to_string(n - 1)))) return true;
    }
    return false;
  }();
  EXPECT_TRUE(reached);
  EXPECT_LT(h.rows().size(), 60u);

  // A query finds a row far down without building the others.
  h.t.pumpWidget(MakeVpnRoutesList({.data = data}));
  h.t.pump();
  // The second to last label is unique as a substring: "office 2998" occurs once among 3,000
  // labels, while "office 5" would also match 50 and 500.
  h.t.enterText(Key("vpn-routes-search"), "office " + std::to_string(n - 2));
  h.t.pump();
  EXPECT_EQ(h.rows(), std::vector<std::string>{"s" + std::to_string(n - 2)});
}

TEST(VpnRoutesList, WhileTheSheetIsDownTheBodyHidesKeepingItsStateAndTheListStaysAtTheTop) {
  WidgetTester t;
  DraggableSheetController sheet;
  // Set by the sheet's builder, so it can be used only after the first pumpWidget.
  ScrollController* list = nullptr;
  ActiveServiceList all;
  // Twelve services are enough for the search field and for a list that can scroll.
  for (int i = 0; i < 12; ++i) all.push_back(place("s" + std::to_string(i), "Norway", "Oslo"));
  t.pumpWidget(Stack(
      {DraggableSheet({.key = Key("sheet"),
                       .initialSize = 0.3,
                       .minSize = 0.3,
                       .maxSize = 1.0,
                       .controller = &sheet,
                       .builder =
                           [&](BuildContext&, ScrollController& sc) {
                             list = &sc;
                             return MakeVpnRoutesList(
                                 {.sheetController = &sheet,
                                  .minSize = 0.3,
                                  .data = dataOf(all),
                                  .scrollController = &sc,
                                  .head = {SizedBox({.key = Key("collapsed"), .height = 150})}});
                           }})},
      {.fit = StackFit::expand}));
  t.pump();
  // The sheet starts at its minimum size, so the body is transparent while the head stays in the
  // tree.
  EXPECT_EQ(t.opacityOf(Key("vpn-routes-add")), 0.0);
  EXPECT_TRUE(t.exists(Key("collapsed")));

  sheet.jumpTo(1.0);
  t.pump();
  t.pump();
  EXPECT_EQ(t.opacityOf(Key("vpn-routes-add")), 1.0);
  // All twelve services are in Oslo, so this query filters nothing out and the list is still long
  // enough for the scroll below.
  t.enterText(Key("vpn-routes-search"), "oslo");
  list->jumpTo(300);
  t.pump();
  ASSERT_GT(list->offset(), 0);

  sheet.jumpTo(0.3);
  // Read before the next frame: the list must go to its top during the size change itself, not at
  // the next build.
  EXPECT_EQ(list->offset(), 0);
  t.pump();
  t.pump();
  EXPECT_EQ(t.opacityOf(Key("vpn-routes-add")), 0.0);
  // A scroll while collapsed goes straight back.
  list->jumpTo(100);
  EXPECT_EQ(list->offset(), 0);

  sheet.jumpTo(1.0);
  t.pump();
  t.pump();
  // The typed query survives the collapse because the body was only made transparent. Removing it
  // from the tree would have dropped the text.
  EXPECT_EQ(t.textOf(Key("vpn-routes-search")), "oslo");
}

}  // namespace
}  // namespace quelvo
