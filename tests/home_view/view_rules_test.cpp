// The home view's pure rules: the main action, the card precedence, the start sheet's and the
// location sheet's stops, the status line, the protocol menu and pill width, settings results.
#include <gtest/gtest.h>

#include <any>

#include "pages/home/view/home_card_slot.h"
#include "pages/home/view/home_navigation.h"
#include "pages/home/view/location_sheet_stops.h"
#include "pages/home/view/main_action_rules.h"
#include "pages/home/view/protocol_row.h"
#include "pages/home/view/ring_fit_view.h"
#include "pages/home/view/start_sheet.h"
#include "pages/home/view/status_line.h"

namespace quelvo {
namespace {

// Enabled and tappable are separate answers. Without a selection, or with a blocked one, the
// action is disabled yet still takes the tap, and connectBlockedReasonKey names the reason. Of
// these cases only loading refuses the tap, and it gives no reason.
TEST(MainActionRules, BlockedStaysTappableAndGuestsAlwaysPress) {
  struct Case {
    const char* name;
    MainActionFacts facts;
    bool enabled, tappable;
    std::optional<std::string> key;
  };
  // Signed in with a loaded, non-empty list and a selection, but neither selectedCanConnect nor a
  // blocked key is set. Rows built by with() change one fact of this, so a failing row points at
  // that fact.
  const MainActionFacts loaded{
      .signedIn = true, .servicesLoading = false, .servicesEmpty = false, .serviceSelected = true};
  auto with = [&](auto fn) {
    MainActionFacts f = loaded;
    fn(f);
    return f;
  };
  const Case cases[] = {
      {"guest", {}, true, true, std::nullopt},
      {"loading", with([](auto& f) { f.servicesLoading = true; }), false, false, std::nullopt},
      {"empty list", with([](auto& f) { f.servicesEmpty = true; }), true, true, std::nullopt},
      {"no selection", with([](auto& f) { f.serviceSelected = false; }), false, true,
       "please_select_location"},
      {"cannot connect", with([](auto& f) { f.selectedBlockedKey = "no_config"; }), false, true,
       "no_config"},
      {"can connect", with([](auto& f) { f.selectedCanConnect = true; }), true, true, std::nullopt},
      {"tunnel up", with([](auto& f) { f.connectState = ConnectState::connect; }), true, true,
       std::nullopt},
      {"trial ring", with([](auto& f) { f.trialRingLook = true; }), true, true, "no_config"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainActionFacts f = c.facts;
    // The row sets only the look; the blocked key is added here. The trial ring enables the action
    // without silencing the reason, whereas the "cannot connect" row with the same key is
    // disabled.
    if (std::string(c.name) == "trial ring") f.selectedBlockedKey = "no_config";
    EXPECT_EQ(isMainActionEnabled(f), c.enabled);
    EXPECT_EQ(isMainActionTappable(f), c.tappable);
    EXPECT_EQ(connectBlockedReasonKey(f), c.key);
  }
}

// Several facts can hold at once, but one card is chosen. The pairs below fix the order piece by
// piece: trial, operation, autofix, pairEntry, and separately splitExits, missingExit, pairEntry.
TEST(HomeCardSlot, ShowsExactlyTheFirstCardAndTheStripAfterTheFirstThree) {
  EXPECT_EQ(chooseHomeCard({.autofix = true, .pairEntry = true}).card, HomeCard::autofix);
  EXPECT_EQ(chooseHomeCard({.operation = true, .autofix = true, .pairEntry = true}).card,
            HomeCard::operation);
  EXPECT_EQ(chooseHomeCard({.trial = true, .operation = true}).card, HomeCard::trial);
  // The second member is the strip. Split exits that lose the slot to autofix or suspended are
  // still shown there; under the trial card they are not, and when they win the slot themselves no
  // strip is added.
  EXPECT_EQ(chooseHomeCard({.autofix = true, .splitExits = true}),
            (HomeCardChoice{HomeCard::autofix, true}));
  EXPECT_EQ(chooseHomeCard({.suspended = true, .splitExits = true}),
            (HomeCardChoice{HomeCard::suspended, true}));
  EXPECT_EQ(chooseHomeCard({.trial = true, .splitExits = true}),
            (HomeCardChoice{HomeCard::trial, false}));
  EXPECT_EQ(chooseHomeCard({.splitExits = true, .missingExit = true}),
            (HomeCardChoice{HomeCard::splitExit, false}));
  EXPECT_EQ(chooseHomeCard({.missingExit = true, .pairEntry = true}).card, HomeCard::missingExit);
  EXPECT_EQ(chooseHomeCard({.pairEntry = true}).card, HomeCard::pairEntry);
  EXPECT_EQ(chooseHomeCard({}), HomeCardChoice{});
}

// startSheetStops takes emptyAccount and fixed as plain flags, so the predicates that yield them
// are checked first. A fixed sheet is one whose smallest and largest sizes are equal.
TEST(StartSheet, StopsFollowTheStateAndTheArea) {
  // Empty account on an area 800 high: a fixed sheet at 0.215875.
  const StartSheetState emptyState{
      .signedIn = true, .suspendedLoading = false, .servicesLoading = false};
  ASSERT_TRUE(isEmptyAccount(emptyState));
  ASSERT_TRUE(isFixedStartSheet(emptyState));
  auto empty = startSheetStops(
      {.areaWidth = 400, .areaHeight = 800, .signedIn = true, .emptyAccount = true, .fixed = true});
  // This is 172.7 px of 800, the same sum as the 24.7 + 24 + 124 of the narrow guest below.
  EXPECT_DOUBLE_EQ(empty.minSize, 0.215875);
  EXPECT_DOUBLE_EQ(empty.maxSize, empty.minSize);
  EXPECT_FALSE(empty.island);

  // In TV mode the empty account's sheet is 0.2 to 0.8 with the island.
  StartSheetState tvState = emptyState;
  tvState.tv = true;
  EXPECT_FALSE(isFixedStartSheet(tvState));
  auto tv = startSheetStops({.areaWidth = 960,
                             .areaHeight = 800,
                             .tv = true,
                             .signedIn = true,
                             .emptyAccount = true,
                             .fixed = false});
  EXPECT_DOUBLE_EQ(tv.minSize, 0.2);
  EXPECT_DOUBLE_EQ(tv.maxSize, 0.8);
  EXPECT_TRUE(tv.island);
  EXPECT_TRUE(tv.scrollable);

  // A guest at width 330 gets stacked buttons (actions height 124); on a wide screen a row.
  auto narrow = startSheetStops({.areaWidth = 330, .areaHeight = 700, .fixed = true});
  EXPECT_TRUE(narrow.stacked);
  EXPECT_DOUBLE_EQ(narrow.actionsHeight, 124);
  EXPECT_DOUBLE_EQ(narrow.minSize, (24.7 + 24 + 124) / 700);
  auto wide = startSheetStops({.areaWidth = 800, .areaHeight = 1000, .fixed = true});
  EXPECT_FALSE(wide.stacked);
  // 104.7 / 1000 is only 0.1047, so the floor of 0.12 decides here. The narrow guest's 172.7 /
  // 700, about 0.247, is above it and needs no clamp.
  EXPECT_DOUBLE_EQ(wide.minSize, std::clamp((24.7 + 24 + 56) / 1000, 0.12, 1.0));
  EXPECT_DOUBLE_EQ(wide.maxSize, wide.minSize);
  EXPECT_FALSE(wide.island);
  EXPECT_FALSE(wide.scrollable);
  // Large text stacks them too.
  EXPECT_TRUE(guestAuthActionsStacked(400, 1.3));
  EXPECT_FALSE(guestAuthActionsStacked(400, 1.25));

  // The island's tap: below the midpoint of the stops it opens, from there on it closes.
  struct Toggle {
    double size, target;
  };
  // The midpoint is (0.2 + 0.8) / 2 = 0.5: a size of 0.49 still opens to 0.8, while exactly 0.5
  // already closes to 0.2.
  for (const Toggle& t : {Toggle{0.2, 0.8}, Toggle{0.3, 0.8}, Toggle{0.49, 0.8}, Toggle{0.5, 0.2},
                          Toggle{0.8, 0.2}}) {
    EXPECT_DOUBLE_EQ(startSheetToggleTarget(t.size, 0.2, 0.8), t.target) << t.size;
  }

  // A fold leaving 0.5 is taken, one leaving 0.8 is not.
  auto fold =
      startSheetStops({.areaWidth = 400, .areaHeight = 800, .signedIn = true, .foldFraction = 0.5});
  EXPECT_DOUBLE_EQ(fold.minSize, 0.5);
  auto high =
      startSheetStops({.areaWidth = 400, .areaHeight = 800, .signedIn = true, .foldFraction = 0.8});
  // A refused fold leaves the ordinary bottom stop of 0.2 in place. The usable range is bounded
  // below as well: a fraction of 0.2 is refused just like 0.8.
  EXPECT_DOUBLE_EQ(high.minSize, 0.2);
  EXPECT_EQ(usableFoldFraction(0.5), 0.5);
  EXPECT_EQ(usableFoldFraction(0.8), std::nullopt);
  EXPECT_EQ(usableFoldFraction(0.2), std::nullopt);
}

// Stops are fractions of the 600 px area at the bottom of a 720 px screen, so a stop s puts the
// sheet's top edge at y = 720 - s * 600. Ring, block and card positions are screen y values, and
// the expectations convert between the two this way.
TEST(LocationSheetStops, TableOfHeightsLandmarksAndTheEmptyArea) {
  const SheetStopsInput base{.width = 400, .height = 600, .screenHeight = 720};
  // This comes to 15 px, so the default collapsed height is 150 + 15 + 24 = 189 px.
  const double island = 400 * 0.4 * 96 / 1024;
  // Header 150 by default; 150.5 is no change, 152 is.
  auto first = computeSheetStops(base, std::nullopt);
  EXPECT_DOUBLE_EQ(first.collapsedPx, 150 + island + 24);
  EXPECT_FALSE(headerHeightChanged(150, 150.5));
  EXPECT_TRUE(headerHeightChanged(150, 152));
  // With no earlier measurement even a height of 0.5 counts as a change, though a difference of
  // 0.5 does not.
  EXPECT_TRUE(headerHeightChanged(std::nullopt, 0.5));

  // A collapsed height over 70 % gives 0.7.
  SheetStopsInput tall = base;
  // 500 + 15 + 24 = 539 px would be about 0.9 of the area.
  tall.headerHeight = 500;
  EXPECT_DOUBLE_EQ(computeSheetStops(tall, std::nullopt).minStop, 0.7);

  // Fold 0.5 over a bottom stop of 0.3 gives 0.5 and no middle.
  SheetStopsInput fold = base;
  // Solved backwards from the wanted stop: a header of 180 - 15 - 24 = 141 px makes the collapsed
  // height exactly 0.3 of 600.
  fold.headerHeight = 0.3 * 600 - island - 24;
  fold.foldFraction = 0.5;
  fold.listHeight = 500;
  fold.belowRingTop = 400;
  // The middle would be (720 - 430 - 4) / 600, about 0.477. That is under the bottom stop once the
  // fold has lifted it to 0.5, so no middle can remain.
  fold.belowRingBottom = 430;
  auto folded = computeSheetStops(fold, std::nullopt);
  EXPECT_DOUBLE_EQ(folded.minStop, 0.5);
  EXPECT_EQ(folded.midStop, std::nullopt);

  // A list whose top edge would cut through the ring goes to the cap.
  SheetStopsInput ring = base;
  ring.listHeight = 600 * 0.6 - island - 2.7;  // top edge at y 720 - 360 = 360
  ring.ringSlotTop = 200;
  ring.ringSlotBottom = 420;
  // 120 is the part of the screen above the area, 720 - 600. The quotient is 664 / 600, about
  // 1.107, so the clamp below makes the cap 1.0.
  const double cap = (600 - (56 - 120)) / 600.0;
  auto capped = computeSheetStops(ring, std::nullopt);
  EXPECT_DOUBLE_EQ(capped.maxStop, std::clamp(cap, 0.0, 1.0));
  // With the ring's place unknown there is nothing to cut through, and the list keeps its own 0.6.
  ring.ringSlotTop.reset();
  ring.ringSlotBottom.reset();
  EXPECT_NEAR(computeSheetStops(ring, std::nullopt).maxStop, 0.6, 1e-9);

  // The middle stop stands 4 px under the block under the ring, leaving its controls uncovered;
  // only 0.05 below the top stop it is left out (two stops), and so it is while the block is not
  // measured.
  SheetStopsInput two = base;
  // The list is taller than the area, so the top stop is 1.0 and only the middle varies in this
  // block.
  two.listHeight = 1000;
  EXPECT_EQ(computeSheetStops(two, std::nullopt).midStop, std::nullopt);
  two.belowRingTop = 100;
  two.belowRingBottom = 720 - 0.95 * 600 - 4;  // middle 0.95 under a top of 1.0
  auto twoStops = computeSheetStops(two, std::nullopt);
  EXPECT_EQ(twoStops.midStop, std::nullopt);
  // The block now ends at 416, and (720 - 416 - 4) / 600 = 0.5 is far enough below 1.0 to be kept.
  two.belowRingBottom = 720 - 0.5 * 600 - 4;
  auto three = computeSheetStops(two, std::nullopt);
  ASSERT_TRUE(three.midStop.has_value());
  EXPECT_NEAR(*three.midStop, 0.5, 1e-9);
  EXPECT_GE(720 - *three.midStop * 600, *two.belowRingBottom) << "the sheet's top under the block";
  // In TV mode an edge across the ring moves under the block (its card slot) instead.
  SheetStopsInput tv = base;
  tv.tv = true;
  tv.listHeight = 1000;
  tv.belowRingTop = 400;
  tv.belowRingBottom = 480;
  tv.ringSlotBottom = 395;
  // From the block's bottom the edge would be at 480 + 4 = 484. The cards begin at 460, so it is
  // expected at 464 instead, a stop of 256 / 600, about 0.427.
  tv.cardsTop = 460;
  auto under = computeSheetStops(tv, std::nullopt);
  ASSERT_TRUE(under.midStop.has_value());
  EXPECT_NEAR(720 - *under.midStop * 600, 464, 1e-9);

  // An area of height 0 (a hidden window's first layout) keeps the previous stops.
  SheetStopsInput hidden = base;
  // Stops are quotients by the height, so 0 can give none. The previous stops passed in include a
  // middle one, and equality shows that they come back whole.
  hidden.height = 0;
  EXPECT_EQ(computeSheetStops(hidden, three), three);
}

TEST(LocationSheetStops, TheFoldFractionIsTheAreaUnderAFoldTheRingClears) {
  const Rect fold{0, 380, 400, 20};  // bottom at 400 on an 800-high screen
  // The part under the fold's bottom edge is 800 - 400 = 400 px. It is divided by the height of
  // the area, not of the screen, as the 740 case shows. value_or(0) turns a missing fraction into
  // a failed comparison.
  EXPECT_DOUBLE_EQ(sheetFoldFraction(fold, true, 800, 800).value_or(0), 0.5);
  EXPECT_DOUBLE_EQ(sheetFoldFraction(fold, true, 800, 740).value_or(0), 400 / 740.0);
  EXPECT_EQ(sheetFoldFraction(fold, false, 800, 800), std::nullopt) << "the ring does not clear it";
  EXPECT_EQ(sheetFoldFraction(std::nullopt, true, 800, 800), std::nullopt);
}

TEST(LocationSheetStops, BottomAirAndHandleOnlyRules) {
  struct AirCase {
    double insets;
    bool shortScreen, cardOrStrip;
    double air;
  };
  // The figures fit max(4, base - insets), where base is 8 only if the screen is short and a card
  // or strip is shown, and 24 otherwise: 24 - 10 = 14, while 8 - 6 and 24 - 30 both end at 4.
  for (const AirCase& c :
       {AirCase{0, false, true, 24}, AirCase{0, true, false, 24}, AirCase{0, true, true, 8},
        AirCase{6, true, true, 4}, AirCase{10, false, false, 14}, AirCase{30, false, false, 4}}) {
    EXPECT_DOUBLE_EQ(collapsedBottomAir(c.insets, c.shortScreen, c.cardOrStrip), c.air)
        << c.insets << " " << c.shortScreen << " " << c.cardOrStrip;
  }
  struct HandleCase {
    bool tv, card, forced, cardMode, handleOnly;
  };
  // The handle stands alone when that is forced, or when a card meets TV mode or card mode. A
  // card, TV mode or card mode by itself is not enough.
  for (const HandleCase& c :
       {HandleCase{true, true, false, false, true}, HandleCase{false, true, false, false, false},
        HandleCase{true, false, false, false, false}, HandleCase{false, false, true, false, true},
        HandleCase{false, true, false, true, true}, HandleCase{false, false, false, true, false}}) {
    EXPECT_EQ(sheetHandleOnly(c.tv, c.card, c.forced, c.cardMode), c.handleOnly)
        << c.tv << c.card << c.forced << c.cardMode;
  }
}

// Names are given in English only. A free service gets both tier fields, the string and the enum;
// for other tiers serviceTier keeps its default.
ActiveServicePtr svc(const std::string& id, const std::string& country, const std::string& city,
                     std::optional<std::string> ip, const std::string& tier = "personal") {
  ActiveServiceFields f;
  f.id = id;
  f.location = country;
  f.countryNames = {{"en", country}};
  f.cityNames = {{"en", city}};
  f.ipv4 = std::move(ip);
  f.vpnTier = tier;
  if (tier == "free") f.serviceTier = ConsumerVpnTier::free;
  return std::make_shared<const ActiveService>(ActiveService(std::move(f)));
}

TEST(StatusLine, TheTunnelsServiceWinsAndAFreeOneShowsNoAddress) {
  const ActiveServiceList list = {svc("a", "Finland", "Helsinki", " 10.0.0.1 "),
                                  svc("b", "Germany", "Berlin", "10.0.0.2"),
                                  svc("free:1", "Poland", "Warsaw", "10.0.0.3", "free")};
  // The tunnel runs on "a" while "b" is selected, so each answer tells which one was used. The
  // address of "a" is stored with blanks around it and must come back trimmed.
  StatusFacts f{.services = &list, .activeServiceId = "a", .selected = list[1]};
  EXPECT_EQ(statusService(f)->id, "a");
  EXPECT_EQ(statusCity(f), "Helsinki");
  EXPECT_EQ(statusCountry(f), "Finland");
  EXPECT_EQ(statusIp(f), "10.0.0.1");
  // The tunnel's service gone from the list: the selection's status, no city.
  f.activeServiceId = "gone";
  EXPECT_EQ(statusCountry(f), "Germany");
  EXPECT_EQ(statusIp(f), "10.0.0.2");
  EXPECT_EQ(statusCity(f), std::nullopt);
  // This entry does hold an address, so the missing result comes from its tier and not from
  // missing data.
  f.activeServiceId = "free:1";
  EXPECT_EQ(statusCountry(f), "Poland");
  EXPECT_EQ(statusIp(f), std::nullopt);
  // Assigning a fresh value also drops the tunnel's id and the selection, which leaves a list but
  // no service to report on.
  f = {.services = &list};
  EXPECT_EQ(statusService(f), nullptr);
  EXPECT_EQ(statusCountry(f), std::nullopt);
}

// The first argument lists the selectable protocols in order, the second those appended as
// disabled entries, the third the names to be marked noIpv6.
TEST(ProtocolRow, MenuKeepsTheListOrderWithADividerAfterTheLeadingProtocol) {
  const auto items = protocolMenuItems(
      {VPNProtocolType::quelvoKestrix, VPNProtocolType::wireguard, VPNProtocolType::vless}, {},
      {"vless"});
  // Three protocols and a divider. The divider is an item too, without a protocol and not enabled,
  // so what follows it shifts by one: wireguard is at index 2.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].text, "QuelvoVPN");
  EXPECT_TRUE(items[0].kestrixBadge);
  EXPECT_FALSE(items[1].protocol.has_value());
  EXPECT_FALSE(items[1].enabled);
  EXPECT_EQ(items[2].protocol, VPNProtocolType::wireguard);
  EXPECT_EQ(items[3].protocol, VPNProtocolType::vless);
  EXPECT_TRUE(items[3].noIpv6);
  EXPECT_FALSE(items[2].noIpv6);
  // The divider follows the leading protocol wherever the list has it.
  const auto middle = protocolMenuItems(
      {VPNProtocolType::wireguard, VPNProtocolType::quelvoKestrix, VPNProtocolType::vless}, {}, {});
  ASSERT_EQ(middle.size(), 4u);
  EXPECT_EQ(middle[0].protocol, VPNProtocolType::wireguard);
  EXPECT_EQ(middle[1].protocol, VPNProtocolType::quelvoKestrix);
  EXPECT_FALSE(middle[2].protocol.has_value());
  EXPECT_EQ(middle[3].protocol, VPNProtocolType::vless);
  const auto plain = protocolMenuItems({VPNProtocolType::wireguard, VPNProtocolType::vless},
                                       {VPNProtocolType::openvpn}, {});
  // Two protocols and one disabled entry; without the leading protocol there is no divider to
  // count.
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_TRUE(plain[0].protocol.has_value());
  EXPECT_FALSE(plain[2].enabled);
  // A lone premium entry has no line under it, even above the entries a reinstall would add.
  const auto alone =
      protocolMenuItems({VPNProtocolType::quelvoKestrix}, {VPNProtocolType::openvpn}, {});
  ASSERT_EQ(alone.size(), 2u);
  EXPECT_EQ(alone[1].protocol, VPNProtocolType::openvpn);

  // Zero, ordinary and oversized widths test both limits: at most 288 in a window 320 wide, and at
  // least 284 in one 1280 wide.
  for (double title : {0.0, 60.0, 200.0}) {
    for (double item : {0.0, 80.0, 400.0}) {
      const double narrow = protocolPillWidth(title, item, 320);
      EXPECT_LE(narrow, 288);
      EXPECT_GE(protocolPillWidth(title, item, 1280), 284);
    }
  }
  // The parts add up to 306, above the minimum of 284, so the sum itself is tested and not the
  // limit.
  EXPECT_DOUBLE_EQ(protocolPillWidth(100, 100, 1280), 100 + 34 + 12 + 14 + 100 + 8 + 22 + 16);
}

// Strength rises from none through ipFamilyChanged and locationChanged to restart. An unknown
// string or an empty std::any counts as none, so it cannot trigger anything when merged.
TEST(HomeNavigation, SettingsResultsMergeByStrength) {
  using R = SettingsResultStrength;
  EXPECT_EQ(settingsResultStrengthOf(std::any(true)), R::restart);
  // std::string is spelled out because std::any keeps the exact type: a bare literal would be
  // stored as const char*.
  EXPECT_EQ(settingsResultStrengthOf(std::any(std::string("location_changed"))),
            R::locationChanged);
  EXPECT_EQ(settingsResultStrengthOf(std::any(std::string("ip_family_changed"))),
            R::ipFamilyChanged);
  EXPECT_EQ(settingsResultStrengthOf(std::any(std::string("other"))), R::none);
  EXPECT_EQ(settingsResultStrengthOf(std::any()), R::none);
  R collected = R::none;
  collected = mergeServiceSettingsResult(collected, R::ipFamilyChanged);
  collected = mergeServiceSettingsResult(collected, R::locationChanged);
  EXPECT_EQ(collected, R::locationChanged);
  collected = mergeServiceSettingsResult(collected, R::restart);
  // A weaker answer that arrives after a stronger one must not lower it, so merging works as a
  // maximum.
  collected = mergeServiceSettingsResult(collected, R::ipFamilyChanged);
  EXPECT_EQ(collected, R::restart);
}

}  // namespace
}  // namespace quelvo
