// The gear panel, the capsule, the block and the permission buttons.
#include <gtest/gtest.h>

#include "status_fixture.h"
#include "widgets/home/status/text_glow.h"
#include "widgets/home/status/vpn_permission_actions.h"
#include "widgets/home/status/vpn_status_widgets.h"
#include "widgets/paragraph.h"
#include "widgets/text.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using P = ConnectLabelPhase;
using D = VpnStatusDesign;

class Gear : public StatusTest {
 protected:
  // Settling first means that colours, positions and styles are read at rest and not midway
  // through a transition.
  void show(D design, P phase, std::function<void()> onTap = nullptr) {
    t.pumpWidget(loose(MakeVpnGearStatus({.phase = phase, .design = design, .onTap = onTap})));
    t.pumpAndSettle();
  }
  // The reference leads into the mounted widget, so it is fetched anew after each show().
  const TextStyle& textStyle() {
    return t.find(Key("gear-text"))->widget().as<TextWidget>()->o.style;
  }
};

TEST_F(Gear, ConnectingGearAIsABluePillWithASpinnerAndCapitals) {
  show(D::gearA, P::connecting, [] {});
  EXPECT_TRUE(t.exists(Key("gear-pill")));
  EXPECT_TRUE(t.exists(Key("gear-spinner")));
  EXPECT_FALSE(t.exists(Key("gear-dot")));
  EXPECT_EQ(t.textOf(Key("gear-text")), "CONNECTING…");
  EXPECT_EQ(t.colorOf(Key("gear-text")), std::optional<Color>(gear_colors::busy));
  EXPECT_EQ(textStyle().letterSpacing, std::optional<double>(1.8));

  Translations::setLocale(LocaleTag::parse("ar_SA"));
  show(D::gearA, P::connecting, [] {});
  EXPECT_EQ(t.textOf(Key("gear-text")), tr("connect_label_busy_connecting"));
  // Extra spacing would pull joined letters apart, so it is 0 for Arabic, and the text is the
  // plain translation without capitals.
  EXPECT_EQ(textStyle().letterSpacing, std::optional<double>(0));
}

TEST_F(Gear, GearBSpacesWiderAndGearCOffHasTheKnobLeftAndAmberOff) {
  show(D::gearB, P::on);
  // The label is found by its text here, which checks the wording and the spacing in one step.
  const auto* b = t.find(byText("VPN ON"))->widget().as<TextWidget>();
  EXPECT_EQ(b->o.style.letterSpacing, std::optional<double>(3.2));
  EXPECT_TRUE(t.exists(Key("gear-glow")));

  show(D::gearC, P::off, [] {});
  EXPECT_TRUE(t.findText("VPN"));
  EXPECT_EQ(t.textOf(Key("gear-text")), "OFF");
  EXPECT_EQ(t.colorOf(Key("gear-text")), std::optional<Color>(gear_colors::off));
  const Rect track = t.rectOf(Key("gear-switch")), knob = t.rectOf(Key("gear-switch-knob"));
  // The knob rests 2 inside the track: at the left edge when off, and at the right edge when on.
  EXPECT_NEAR(knob.left(), track.left() + 2, 0.5);

  // A right-to-left page would normally mirror a row, but the switch must keep off on the left and
  // on on the right.
  t.setLocale("he", TextDirection::rtl);
  show(D::gearC, P::off, [] {});
  EXPECT_NEAR(t.rectOf(Key("gear-switch-knob")).left(), t.rectOf(Key("gear-switch")).left() + 2,
              0.5)
      << "left whatever the direction";
  show(D::gearC, P::on, [] {});
  EXPECT_NEAR(t.rectOf(Key("gear-switch-knob")).right(), t.rectOf(Key("gear-switch")).right() - 2,
              0.5);
}

TEST(TextGlow, FollowsTheGlyphOutlinesOfTheLine) {
  const TextStyle style{.family = "Raleway", .size = 12.5, .weight = FontWeight::bold};
  const Path outline = glyphOutlines("VPN ON", style);
  ASSERT_FALSE(outline.empty());
  const Rect box = outline.bounds();
  // The outline covers ink only, so it is narrower than the measured advance width. The lower
  // bound of 0.6 rules out a path that holds just part of the text, and the upper one allows 1 for
  // overhang.
  EXPECT_GT(box.width, 0.6 * measureTextWidth("VPN ON", style));
  EXPECT_LE(box.right(), measureTextWidth("VPN ON", style) + 1);
  // Empty text is valid input and gives an empty path.
  EXPECT_TRUE(glyphOutlines("", style).empty());
}

TEST_F(Gear, WithoutOnTapTheLookStaysAndTheNodeIsDisabled) {
  int taps = 0;
  show(D::gearA, P::off, [&] { ++taps; });
  // The colour is remembered from the tappable state, to be compared once the handler is gone.
  const auto colour = t.colorOf(Key("gear-text"));
  auto node = semanticsLabelled(t, "VPN OFF");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->enabled, std::optional<bool>(true));
  // The label tells the state and the description tells what a tap will do, so off is described as
  // "Connect".
  EXPECT_EQ(node->description, "Connect");
  EXPECT_TRUE(node->live);
  t.tap(Key("gear-status"));
  EXPECT_EQ(taps, 1);

  // Without a handler the same widget stays on screen and a tap does nothing, so the count remains
  // 1. Only semantics show the difference, through enabled being false.
  show(D::gearA, P::off);
  t.tap(Key("gear-status"));
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(t.colorOf(Key("gear-text")), colour);
  node = semanticsLabelled(t, "VPN OFF");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->enabled, std::optional<bool>(false));
}

TEST_F(Gear, HoldingScalesAndTintsThenReleasingRestores) {
  show(D::gearC, P::on, [] {});
  auto scale = [&] {
    return t.find(Key("gear-press-scale"))->widget().as<TransformWidget>()->o.scale;
  };
  auto highlight = [&] {
    return t.find(Key("gear-highlight"))->widget().as<DecoratedBoxWidget>()->decoration.color;
  };
  EXPECT_EQ(highlight(), Colors::transparent);
  t.pressDown(Key("gear-status"));
  // The first frame starts the press animation and the next 120 ms must complete it, as the scale
  // is then compared almost exactly. The release below is timed the same way.
  t.pump(16ms);
  t.pump(120ms);
  EXPECT_NEAR(scale(), kGearPressedScale, 1e-6);
  // The tint is the colour of the current phase at 0.14 alpha, so it changes with the phase.
  EXPECT_EQ(highlight(), gearStateColor(P::on).withAlpha(0.14));
  t.pressUp();
  t.pump(16ms);
  t.pump(120ms);
  EXPECT_NEAR(scale(), 1, 1e-6);
  EXPECT_EQ(highlight(), Colors::transparent);
}

TEST_F(StatusTest, TheCapsuleJoinsWhatItKnows) {
  const std::vector<
      std::tuple<P, std::optional<std::string>, std::optional<std::string>, std::string>>
      cases = {{P::on, std::nullopt, std::nullopt, "Protected"},
               {P::on, "", "10.0.0.1", "Protected · 10.0.0.1"},
               {P::on, "Germany", "10.0.0.1", "Protected · Germany · 10.0.0.1"},
               {P::off, "Germany", "10.0.0.1", "Not protected · Your real IP is visible"},
               {P::disconnecting, "Germany", std::nullopt, "Disconnecting…"}};
  for (const auto& [phase, country, ip, text] : cases) {
    EXPECT_EQ(capsuleText({.phase = phase, .country = country, .ip = ip}), text);
  }
  // The widget has to show the same text as the function above and offer it as its semantics
  // label.
  t.pumpWidget(loose(VpnStatusCapsule({.phase = P::on, .country = "Germany"})));
  EXPECT_EQ(t.textOf(Key("status-capsule-text")), "Protected · Germany");
  EXPECT_TRUE(semanticsLabelled(t, "Protected · Germany"));
}

TEST_F(StatusTest, TheBlockClockRestartsAfterDownAndUp) {
  auto show = [&](P phase, std::optional<std::string> country = std::nullopt) {
    t.pumpWidget(loose(VpnStatusBlock({.phase = phase, .country = country})));
  };
  show(P::on);
  EXPECT_EQ(t.textOf(Key("status-block-subtitle")), "0:00") << "no leading separator";
  // 75 seconds read as 1:15, counted from the moment the block was first shown as on.
  t.pump(75s);
  EXPECT_EQ(t.textOf(Key("status-block-subtitle")), "1:15");
  // A country that arrives later updates the mounted block, so the clock runs on and must not
  // return to 0:00.
  show(P::on, "Germany");
  EXPECT_EQ(t.textOf(Key("status-block-subtitle")), "Germany · 1:15");
  EXPECT_EQ(t.textOf(Key("status-block-title")), "You are protected");
  show(P::off);
  EXPECT_EQ(t.textOf(Key("status-block-subtitle")), "Tap connect to secure your traffic");
  // Going off ends the count, so the next on begins at 0:00 and does not resume at 1:15.
  show(P::on);
  EXPECT_EQ(t.textOf(Key("status-block-subtitle")), "0:00");
  t.pump(2s);
  EXPECT_EQ(t.textOf(Key("status-block-subtitle")), "0:02");
  // For semantics, title and subtitle are joined into one label, with a full stop between them.
  EXPECT_TRUE(semanticsLabelled(t, "You are protected. 0:02"));
}

TEST_F(StatusTest, PermissionButtonsRetryAndOpenNothingOnTheDesktop) {
  int retries = 0;
  // The fixed width gives the buttons a bounded space to lay out in, since loose() alone sets no
  // width for them.
  t.pumpWidget(loose(
      SizedBox({.width = 400, .child = VpnPermissionActions({.onRetry = [&] { ++retries; }})})));
  EXPECT_TRUE(t.findText("Allow VPN"));
  EXPECT_TRUE(t.findText("Open settings"));
  t.tap(Key("home-vpn-perm-retry"));
  EXPECT_EQ(retries, 1);
  t.tap(Key("home-vpn-perm-settings"));
  t.pump();
  // The settings button must not run the retry handler as well, so the count stays at 1.
  EXPECT_EQ(retries, 1);
}

}  // namespace
}  // namespace quelvo::testing
