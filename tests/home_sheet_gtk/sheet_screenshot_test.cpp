// The location sheet in a 400 x 720 window: saves home_sheet_collapsed.png, _middle, _full (with
// the search field, every group, tags and a split row), _handle_only, _filter (the choice sheet)
// and home_sheet_tiles.png (location tiles and the reload button) in the build folder.
#include <gtest/gtest.h>

#include "../home_sheet/sheet_fixtures.h"
#include "support/screen_shots.h"
#include "widgets/basic.h"
#include "widgets/buttons/location_tile.h"
#include "widgets/home/sheet/vpn_sheet.h"
#include "widgets/home/sheet/vpn_source_filter.h"

namespace quelvo {
namespace {
using sheet_test::service;

// Draws the sheet and the location tiles on a real screen and saves pictures of them, checking
// each with a lower limit on the number that shoot returns. everyKind supplies one service per
// kind, showSheet opens the sheet with them, and moveTo brings it to a stop before the next
// picture. The order of steps matters: the sheet is photographed from collapsed to full, and the
// filter is opened last because its choice sheet changes the screen.
constexpr uint32_t kPanel = 0xFF0E1A30;

// Six services that differ in group and state, so that one full sheet shows them together. Six is
// also above the five needed for the search field.
ActiveServiceList everyKind() {
  return {
      service("own",
              [](ActiveServiceFields& f) {
                f.label = "Work";
                f.billingMode = "manual";
                f.paidUntil = "2031-01-01T00:00:00";
                // The only service here that asks for split routing; the badge row in the full
                // picture depends on it.
                f.splitTunneling = true;
              }),
      service("due",
              [](ActiveServiceFields& f) {
                f.flag = "DE";
                f.countryNames = {{"en", "Germany"}};
                f.cityNames = {{"en", "Frankfurt"}};
                f.billingMode = "manual";
                // A date in the past on any day the test runs, so this service is overdue in each
                // picture, together with the billing issue below.
                f.paidUntil = "2020-01-01T00:00:00";
                f.billingIssue = "card_declined";
              }),
      service("shared",
              [](ActiveServiceFields& f) {
                // The tier puts this one in the shared group; the label is only text on the row.
                f.vpnTier = "shared";
                f.label = "SHARED VPN";
                f.flag = "FI";
                f.countryNames = {{"en", "Finland"}};
                f.cityNames = {{"en", "Helsinki"}};
              }),
      service("company",
              [](ActiveServiceFields& f) {
                // The organization id and the company name give the company group its header.
                f.corporateOrganizationId = "org-1";
                f.corporateCompanyName = "Acme";
                f.flag = "NL";
                f.countryNames = {{"en", "Netherlands"}};
                f.cityNames = {{"en", "Amsterdam"}};
              }),
      service("guest",
              [](ActiveServiceFields& f) {
                f.access = "guest";
                f.sharedBy = "Anna";
                f.flag = "SE";
                f.countryNames = {{"en", "Sweden"}};
                f.cityNames = {{"en", "Stockholm"}};
              }),
      service("free:1",
              [](ActiveServiceFields& f) {
                f.vpnTier = "free";
                // The free service sets both the tier string and the enum value.
                f.serviceTier = ConsumerVpnTier::free;
                f.flag = "PL";
                f.countryNames = {{"en", "Poland"}};
                f.cityNames = {{"en", "Warsaw"}};
              }),
  };
}

// The controller and the focus node are fixture members because the sheet keeps pointers to them
// after showSheet returns. googletest creates a new fixture for each test, so no test inherits the
// sheet size of another.
class SheetScreens : public testing::ScreenTest {
 protected:
  DraggableSheetController controller;
  FocusNode island{"VPN sheet"};

  void showSheet(bool handleOnly) {
    VpnSheetData data;
    data.services = everyKind();
    data.visibleServices = data.services;
    data.selectedId = "own";
    data.connected = true;
    data.onSelect = [](const ActiveServicePtr&) {};
    data.onSettings = [](const ActiveServicePtr&) {};
    data.onAddServer = [] {};
    // Built after data.services is filled, since the filter is given that list here; earlier it
    // would get an empty one.
    data.listHeader = {
        MakeVpnSourceFilter({.key = Key("filter"), .services = data.services, .compact = true})};
    // The stops are 0.3, 0.55 and 0.92. The moves in the tests repeat the last two numbers, so
    // they have to change together.
    open("/sheet", Stack({MakeVpnSheet({.midSize = 0.55,
                                        .handleOnly = handleOnly,
                                        .availableHeight = 720,
                                        .data = data,
                                        .controller = &controller,
                                        .minSize = 0.3,
                                        .maxSize = 0.92,
                                        .islandFocus = &island})},
                         {.fit = StackFit::expand}));
  }
  // Jumps without an animation and then settles, so that the picture shows the sheet at rest.
  void moveTo(double size) {
    controller.jumpTo(size);
    settle();
  }
};

TEST_F(SheetScreens, SavesTheSheetAtEachStop) {
  showSheet(false);
  // Taken before any move, at the minimum size of 0.3. The limits here are floors: a picture may
  // change without failing as long as its number stays above them.
  EXPECT_GT(shoot("home_sheet_collapsed.png", kPanel, 2), 0.05);
  moveTo(0.55);
  EXPECT_GT(shoot("home_sheet_middle.png", kPanel, 2), 0.1);
  moveTo(0.92);
  // Both lookups come before the picture, so a full sheet without the search field or the split
  // row is reported by name.
  EXPECT_NE(driver->find("vpn-routes-search"), nullptr);
  EXPECT_NE(driver->find("vpn-split-badge-row"), nullptr);
  EXPECT_GT(shoot("home_sheet_full.png", kPanel, 2), 0.1);
  // Asserted, not expected: if the tap or the wait fails, the test ends here and
  // home_sheet_filter.png is not saved from the wrong screen.
  ASSERT_TRUE(driver->tap("vpn-source-filter"));
  ASSERT_TRUE(settleOn("vpn-source-option-all"));
  EXPECT_NE(driver->find("vpn-source-option-all"), nullptr);
  EXPECT_GT(shoot("home_sheet_filter.png", kPanel, 2), 0.02);
}

// The sheet is not moved, because the heading would appear as soon as it rises above its collapsed
// size.
TEST_F(SheetScreens, SavesTheHandleOnlySheet) {
  showSheet(true);
  EXPECT_GT(shoot("home_sheet_handle_only.png", kPanel, 2), 0.05);
}

TEST_F(SheetScreens, SavesTheTilesAndTheReloadButton) {
  // Shows the tiles side by side in their variants: the first with a country code, the split mark,
  // a note and a trailing picture, the second with only a title and subtitle, the third with a
  // detail line. Below them is the reload button, once idle with its defaults and once loading
  // with its own label and height. The background is kPanel, the same color that shoot is given.
  open("/tiles",
       Container(
           {.color = Color::argb(kPanel),
            .child = Column(
                {SizedBox(0, 60),
                 LocationTile({.title = "Norway",
                               .subtitle = "Oslo",
                               .note = "3 days left",
                               .countryCode = "no",
                               .showSplit = true,
                               .onPressed = [] {},
                               .trailingAsset = "images/buttons/home/settings.png"}),
                 LocationTile({.title = "2 Server", .subtitle = "Custom", .onPressed = [] {}}),
                 LocationTile({.title = "finland",
                               .subtitle = "Helsinki",
                               .detail = "via Moscow",
                               .note = "12 h",
                               .onPressed = [] {}}),
                 SizedBox(0, 20), MakeServerListReloadButton({.onPressed = [] {}}), SizedBox(0, 12),
                 MakeServerListReloadButton(
                     {.loading = true, .label = "Refresh the shared list", .height = 46})},
                {.crossAxisAlignment = CrossAxisAlignment::stretch})}));
  EXPECT_GT(shoot("home_sheet_tiles.png", kPanel, 2), 0.3);
}

}  // namespace
}  // namespace quelvo
