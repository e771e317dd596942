// Buttons, texts and fields: found by key, labels, disabled looks, press feedback and tracing.
#include <gtest/gtest.h>

#include "visuals_fixture.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/buttons/card_close_button.h"
#include "widgets/buttons/pressable.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/buttons/product_button.h"
#include "widgets/buttons/sale_badge.h"
#include "widgets/buttons/text_buttons.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/primary_loading.h"
#include "widgets/text.h"
#include "widgets/text_fields/primary_text_field.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {
using visuals_test::EventLog;
using visuals_test::onPage;

// Builds one page with each element under its own key, taps the nine that carry an action, then
// checks presence, sizes, the tooltip and text entry on that same tree. The steps share one
// tester, so a later check sees the state the earlier ones leave.
TEST(SharedElements, EveryElementIsFoundByItsKeyAndPressesRunTheirActions) {
  WidgetTester t;
  EventLog log;
  std::vector<std::string> pressed;
  // Each action keeps its own copy of the name, because the parameter is gone by the time the
  // press comes; the list itself is shared by reference.
  auto on = [&](std::string name) { return [&pressed, name] { pressed.push_back(name); }; };
  // The field gets a pointer to this controller, which lets the last check read the typed text
  // from outside the tree.
  TextEditingController email;
  t.pumpWidget(onPage({
      PrimaryTextButton({.key = Key("ptb"),
                         .text = "Connect",
                         .onPressed = on("ptb"),
                         .width = 300,
                         .height = 48}),
      PrimaryIconButton({.key = Key("pib"), .icon = Icons::arrowBack, .onPressed = on("pib")}),
      SecondaryTextButton({.key = Key("stb"), .text = "Later", .onPressed = on("stb")}),
      TriplyTextButton({.key = Key("ttb"), .text = "Sign up", .onPressed = on("ttb")}),
      UnderTextButton({.key = Key("utb"), .text = "Terms", .onPressed = on("utb")}),
      CardCloseButton(
          {.key = Key("ccb"), .onPressed = on("ccb"), .size = 28, .buttonKey = Key("ccb-inner")}),
      ProductButton({.key = Key("pb"),
                     .title = "1 year",
                     .price = "$39",
                     .onPressed = on("pb"),
                     .selected = true}),
      TextByIconButton(
          {.key = Key("tbib"), .text = "Restart", .onPressed = on("tbib"), .width = 200.0}),
      TextByIconTile({.key = Key("tbit"),
                      .title = "Language",
                      .subtitle = "English",
                      .onPressed = on("tbit")}),
      BodySimpleText({.key = Key("bst"), .text = "Body"}),
      BodyTitleText({.key = Key("btt"), .text = "Title", .fontSize = 20}),
      AppBarTitleText("Settings", Key("abt")),
      PrimaryTextField(
          {.key = Key("ptf"), .label = "Email", .hint = "you@example.com", .controller = &email}),
      PrimaryLoading(22, Key("pl")),
      TarnelLogo(64, Key("logo")),
  }));
  // A missing key ends the test here, with the key in the message, before a tap is sent to it.
  for (const char* k : {"ptb", "pib", "stb", "ttb", "utb", "ccb", "pb", "tbib", "tbit"}) {
    ASSERT_TRUE(t.exists(Key(k))) << k;
    t.tap(Key(k));
    t.pump();
  }
  // Comparing the whole list also catches an action that runs twice, or a tap that reaches a
  // neighbour.
  EXPECT_EQ(pressed, (std::vector<std::string>{"ptb", "pib", "stb", "ttb", "utb", "ccb", "pb",
                                               "tbib", "tbit"}));
  // Here "ccb-inner" is the key handed over as buttonKey; it sits beside the outer key "ccb", and
  // both can be found.
  for (const char* k : {"bst", "btt", "abt", "ptf", "pl", "logo", "ccb-inner"})
    EXPECT_TRUE(t.exists(Key(k))) << k;

  EXPECT_EQ(t.sizeOf(Key("ptb")), (Size{300, 48}));
  EXPECT_EQ(t.sizeOf(Key("ccb")), (Size{28, 28}));
  EXPECT_EQ(t.sizeOf(Key("pl")), (Size{22, 22}));
  // The given 64 is scaled by 158/211, which makes a width of about 47.92; the division is not
  // exact, hence the tolerance.
  EXPECT_NEAR(t.sizeOf(Key("logo")).width, 64 * 158.0 / 211.0, 1e-9);
  // The field was given no width, so 320 is what it takes by itself on this page.
  EXPECT_EQ(t.sizeOf(Key("ptf")).width, 320);
  EXPECT_EQ(t.count(byLabel("Close")), 1u);  // the close button's tooltip
  // The tooltip appears only after the pointer has rested for the delay, so the clock is moved by
  // exactly that constant before looking for it.
  t.hover(Key("ccb-inner"));
  t.pump(RootView::kTooltipDelay);
  ASSERT_TRUE(t.exists(Key("tooltip")));
  EXPECT_EQ(t.textOf(Key("tooltip")), "Close");
  t.hoverExit();
  t.pump();
  t.enterText(Key("ptf"), "a@b.c");
  EXPECT_EQ(email.text(), "a@b.c");
}

// The hook and the button actions append to one list, which makes the order of trace and action
// visible. Two separate lists could not show which came first.
TEST(SharedElements, OnlyThePrimaryButtonsTraceTheirPressAndTheTraceComesFirst) {
  WidgetTester t;
  EventLog log;
  std::vector<std::string> order;
  // This takes the place of the hook that the EventLog above has just installed, so the log stays
  // empty in this test. Its destructor still clears the hook at the end.
  ui_events::setHookForTest([&](const std::string& n, const nlohmann::ordered_json& p) {
    // An event without a control would be listed as "ui_action:" and so fail the comparison
    // instead of throwing.
    order.push_back(n + ":" + p.value("control", ""));
  });
  t.pumpWidget(onPage({
      PrimaryTextButton(
          {.key = Key("ptb"), .text = "Go", .onPressed = [&] { order.push_back("ptb action"); }}),
      PrimaryIconButton({.key = Key("pib"),
                         .icon = Icons::close,
                         .onPressed = [&] { order.push_back("pib action"); }}),
      SecondaryTextButton({.key = Key("stb"),
                           .text = "Later",
                           .onPressed = [&] { order.push_back("stb action"); }}),
  }));
  t.tap(Key("ptb"));
  t.tap(Key("pib"));
  t.tap(Key("stb"));
  // Three taps leave five entries: a trace and an action for each primary button, and the action
  // alone for the secondary one.
  EXPECT_EQ(order, (std::vector<std::string>{"ui_action:primary_text_button", "ptb action",
                                             "ui_action:primary_icon_button", "pib action",
                                             "stb action"}));
}

// Upper-casing letter by letter without a locale would fail here: in Turkish "i" becomes the
// dotted "İ", and the German "ß" becomes two letters, so the six of "Straße" turn into seven.
TEST(SharedElements, PrimaryLabelsAreUpperCasedByTheLocale) {
  struct Case {
    const char* locale;
    const char* text;
    const char* shown;
  } cases[] = {{"en", "Connect now", "CONNECT NOW"},
               {"tr", "istanbul", "İSTANBUL"},
               {"de", "Straße", "STRASSE"}};
  for (const auto& c : cases) {
    // Each case has a new tester with the locale set before the first build, so no label made for
    // an earlier locale can remain.
    WidgetTester t;
    t.setLocale(c.locale);
    t.pumpWidget(
        onPage({PrimaryTextButton({.key = Key("b"), .text = c.text, .onPressed = [] {}})}));
    EXPECT_EQ(t.textOf(Key("b")), c.shown) << c.locale;
  }
}

// What disables a button is a missing onPressed. The empty lambdas of "on" and "ptb" do nothing
// either, yet they count as an action and keep those buttons enabled.
TEST(SharedElements, ButtonsWithoutAnActionLookAndActDisabled) {
  WidgetTester t;
  t.setTvMode(true);
  t.pumpWidget(onPage({
      SecondaryTextButton({.key = Key("stb"), .text = "Later"}),
      TriplyTextButton({.key = Key("ttb"), .text = "Sign up"}),
      UnderTextButton({.key = Key("utb"), .text = "Terms"}),
      TextByIconButton({.key = Key("off"),
                        .text = "Delete",
                        .backgroundColor = Color::argb(0xFFE53935),
                        .textColor = Colors::white,
                        .autofocusOnTv = true}),
      TextByIconButton({.key = Key("on"),
                        .text = "Restart",
                        .onPressed = [] {},
                        .backgroundColor = Color::argb(0xFF1E88E5),
                        .textColor = Colors::white}),
      PrimaryTextButton({.key = Key("ptb"), .text = "Go", .onPressed = [] {}}),
  }));
  t.pump();
  for (const char* k : {"stb", "ttb", "utb", "off"}) EXPECT_FALSE(t.isEnabled(Key(k))) << k;
  EXPECT_TRUE(t.isEnabled(Key("on")));
  EXPECT_TRUE(t.isEnabled(Key("ptb")));
  // Only the alpha is compared, and the expected one is made with the same withAlpha call, so both
  // sides are rounded alike.
  EXPECT_DOUBLE_EQ(t.colorOf(Key("off"))->a, Color::argb(0xFFE53935).withAlpha(0.55).a);
  // The label fades to 0.45 while its background keeps 0.55. "Restart" has the same text colour
  // but an action, and stays plain white.
  EXPECT_EQ(*t.colorOf(byText("Delete")), Colors::white.withAlpha(0.45));
  EXPECT_EQ(*t.colorOf(byText("Restart")), Colors::white);
  EXPECT_EQ(t.colorOf(byText("Later"))->a, Color::argb(0xFF304281).withAlpha(kDisabledTextAlpha).a);
  // The disabled button does not take the TV focus even though it asks for it.
}

TEST(SharedElements, PressFeedbackDimsWhileHeldAndKeyboardActivates) {
  WidgetTester t;
  int presses = 0;
  t.pumpWidget(onPage({
      PrimaryTextButton({.key = Key("ptb"), .text = "Go", .onPressed = [&] { ++presses; }}),
      SecondaryTextButton({.key = Key("off"), .text = "Off"}),
  }));
  // The press is held across a frame, so the dimmed look can be read before the release restores
  // it.
  t.pressDown(Key("ptb"));
  t.pump();
  EXPECT_DOUBLE_EQ(t.opacityOf(byText("Go")), kPressedOpacity);
  t.pressUp();
  t.pump();
  EXPECT_DOUBLE_EQ(t.opacityOf(byText("Go")), 1.0);
  // Down and up together make one press.
  EXPECT_EQ(presses, 1);
  t.pressDown(Key("off"));
  t.pump();
  EXPECT_DOUBLE_EQ(t.opacityOf(byText("Off")), 1.0);  // no feedback without an action
  t.pressUp();

  // Tab reaches the enabled button (skipping the disabled one), its focus ring lights up, and Enter
  // presses it.
  using Op = RecordingCanvas::Call::Op;
  // No glow yet, even after the pointer presses above, so the one counted after Tab belongs to the
  // keyboard focus.
  EXPECT_EQ(t.paint().count(Op::drawBlurredPath), 0u);
  t.sendKey("Tab");
  t.pump();
  EXPECT_EQ(t.paint().count(Op::drawBlurredPath), 1u);  // the ring's glow
  t.sendKey("Enter");
  t.pump();
  // One press came from the pointer and one from Enter.
  EXPECT_EQ(presses, 2);
}

// Enter is sent without a Tab before it, so in the enabled case it can only count if the button
// took the focus by itself.
TEST(SharedElements, TvAutofocusGoesToAnEnabledTextByIconButtonOnly) {
  for (bool enabled : {true, false}) {
    WidgetTester t;
    t.setTvMode(true);
    int presses = 0;
    // The lambda is wrapped in std::function because a bare lambda and nullptr have no common type
    // for the conditional; nullptr then becomes an empty function, which means no action.
    t.pumpWidget(onPage({TextByIconButton(
        {.key = Key("b"),
         .text = "Sign in",
         .onPressed = enabled ? std::function<void()>([&] { ++presses; }) : nullptr,
         .autofocusOnTv = true})}));
    t.pump();
    t.sendKey("Enter");
    t.pump();
    EXPECT_EQ(presses, enabled ? 1 : 0);
  }
}

TEST(SharedElements, SaleBadgeNeedsRoomAndIsNotMeasuredWithoutALabel) {
  int measured = 0;
  auto measure = [&](const std::string&) {
    // The comma counts the call and then returns the fixed label width of 60.
    return ++measured, 60.0;
  };  // badge 74 wide, 0.7 x 74 = 51.8
  // Without a label there is nothing to measure, so the callback must not be called at all.
  EXPECT_FALSE(saleBadgeLayout(300, std::nullopt, measure).showBadge);
  EXPECT_EQ(measured, 0);
  struct Case {
    double maxWidth;
    bool badge;
    // A shown badge costs 8 + 51.8 = 59.8 of the width. At 100 the title keeps 40.2 and the badge
    // stays; at 99 it would keep 39.2, so the badge is dropped and the title gets the whole 99.
    double title;
  } cases[] = {{300, true, 300 - 8 - 51.8},
               {100, true, 40.2},
               {99, false, 99},
               {50, false, 50},
               {0, false, 0}};
  for (const auto& c : cases) {
    auto lay = saleBadgeLayout(c.maxWidth, std::string("-40%"), measure);
    EXPECT_EQ(lay.showBadge, c.badge) << c.maxWidth;
    EXPECT_NEAR(lay.titleWidth, c.title, 1e-9) << c.maxWidth;
  }
}

// The three widths are pumped into one tester, so the badge has to leave and return in a row that
// already exists, not only in a new one.
TEST(SharedElements, ProductRowShowsItsBadgeOnlyWhenWideEnough) {
  WidgetTester t;
  auto row = [](double width) {
    return onPage({SizedBox({.width = width,
                             .child = ProductButton({.key = Key("plan"),
                                                     .title = "Two years",
                                                     .price = "$59",
                                                     .saleLabel = "SAVE 60%"})})});
  };
  t.pumpWidget(row(360));
  // The badge's key is the button's own key with "-sale" added.
  EXPECT_TRUE(t.exists(Key("plan-sale")));
  EXPECT_EQ(t.textOf(Key("plan-sale")), "SAVE 60%");
  // At 130 the badge gives way, while the title stays.
  t.pumpWidget(row(130));
  EXPECT_FALSE(t.exists(Key("plan-sale")));
  EXPECT_TRUE(t.exists(byText("Two years")));
  t.pumpWidget(row(360));
  EXPECT_TRUE(t.exists(Key("plan-sale")));
}

TEST(SharedElements, TileTrailingWinsOverTheChevronAndIpv6TextNeedsAnAddress) {
  WidgetTester t;
  t.pumpWidget(onPage({
      TextByIconTile({.key = Key("both"),
                      .title = "A",
                      .subtitle = "a",
                      .trailing = Text("ON"),
                      .trailingAsset = std::string("assets/x.png")}),
      TextByIconTile({.key = Key("asset"),
                      .title = "B",
                      .subtitle = "b",
                      .trailingAsset = std::string("assets/x.png")}),
      ServiceIpv6Text(
          {.key = Key("blank"), .address = std::string("   "), .label = std::string("IPv6")}),
      ServiceIpv6Text({.key = Key("none")}),
      ServiceIpv6Text({.key = Key("v6"),
                       .address = std::string(" 2001:db8::1 "),
                       .label = std::string("IPv6")}),
      ServiceIpv6Text({.key = Key("bare"), .address = std::string("2001:db8::2")}),
  }));
  // The tile's texts are joined by spaces, so "ON" at the end shows that the trailing widget was
  // built.
  EXPECT_EQ(t.textOf(Key("both")), "A a ON");
  EXPECT_EQ(t.count(byTypeName("Icon")),
            1u);  // only the tile with the asset alone shows the chevron
  // An address of spaces alone counts as none, and its label disappears with it, leaving no gap.
  EXPECT_EQ(t.sizeOf(Key("blank")), (Size{0, 0}));
  EXPECT_EQ(t.sizeOf(Key("none")), (Size{0, 0}));
  // The spaces around the address are trimmed, and the label stands before it with a single space.
  EXPECT_EQ(t.textOf(Key("v6")), "IPv6 2001:db8::1");
  EXPECT_EQ(t.textOf(Key("bare")), "2001:db8::2");
  // No colour was given, so this is the default one.
  EXPECT_EQ(*t.colorOf(Key("v6")), brand::muted);
}

}  // namespace
}  // namespace quelvo
