// Start timing, fold regions, TV mode and the navigation helpers.
#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include "pages/blur_page.h"
#include "services/install_attribution.h"
#include "services/install_channel.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/client_diagnostics.h"
#include "startup/startup_fixture.h"
#include "utils/my_navigator.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/dialog.h"
#include "widgets/navigator.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"
#include "widgets/tv/tv_shell.h"

namespace quelvo::startup_test {
namespace {

using namespace std::chrono_literals;

// Shared base for the tests that need the fixture's fake clock and widget tester. The tests of
// plain functions further down use TEST and do without it.
class ShellPieces : public StartupFixture {
 protected:
  // A navigator under key whose root page reads "root".
  NavigatorState* pumpNavigator(GlobalKey& key) {
    // The root page counts as a route, so the route counts in the tests below start at 1, not 0.
    tester.pumpWidget(Navigator(
        {.key = key,
         .routes = {{"/", [](BuildContext&, const RouteSettings&) { return Text("root"); }}}}));
    // Read only after the pump, because the key has no state until the navigator is mounted.
    // Callers check for null before using the result.
    return key.currentState<NavigatorState>();
  }
};

// Stands in for the IPv6 lookup, so the timing tests get an immediate answer that does not depend
// on the machine's network.
Task<bool> noIpv6() { co_return false; }

// Runs three rounds over the same static state, each opened by resetForTest: home ready before the
// deadline, the deadline alone, and timing switched off.
TEST_F(ShellPieces, StartTimingIsSentOnceAtHomeReadyOrAtTheDeadline) {
  AppStartTiming::resetForTest(true);
  AppStartTiming::hasIpv6() = [] { return noIpv6(); };
  AppStartTiming::begin();
  clock.advance(300ms);
  AppStartTiming::afterRunApp({});
  // Two failures come before the first success, so the observer has to cope with repeated failures
  // as well as with a late one.
  AppStartTiming::observeApi(false);
  AppStartTiming::observeApi(false);
  AppStartTiming::observeApi(true);
  AppStartTiming::observeApi(false);  // after the first success nothing changes
  // Together with the 300 ms above, home is ready 5 s after begin, well inside the 60 s deadline.
  clock.advance(4700ms);
  AppStartTiming::markHomeReady();
  clock.runUntilIdle();
  EXPECT_TRUE(AppStartTiming::sent());
  EXPECT_EQ(clock.pendingTimers(), 0u);  // the 60 s deadline is cancelled

  AppStartTiming::resetForTest(true);
  AppStartTiming::hasIpv6() = [] { return noIpv6(); };
  AppStartTiming::begin();
  AppStartTiming::afterRunApp({});
  // Brackets the deadline from both sides: nothing is sent at 59 s, and the next second reaches
  // exactly 60 s. Home is never marked ready in this round, so only the timer can send.
  clock.advance(59s);
  EXPECT_FALSE(AppStartTiming::sent());
  clock.advance(1s);
  EXPECT_TRUE(AppStartTiming::sent());

  AppStartTiming::resetForTest(false);  // the toolkit's test environment: nothing scheduled
  AppStartTiming::begin();
  AppStartTiming::afterRunApp({});
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(ShellPieces, TheServicesListMarksTheStartTimingsHomeReady) {
  AppStartTiming::resetForTest(true);
  AppStartTiming::hasIpv6() = [] { return noIpv6(); };
  AppStartTiming::begin();
  AppStartTiming::afterRunApp({});
  // Goes through the services list's own hook instead of calling AppStartTiming directly, so the
  // test fails if the start-up stops connecting the two.
  const auto& markHomeReady = ActiveServicesApi::servicesHooks().markHomeReady;
  ASSERT_TRUE(markHomeReady) << "nobody marks home ready";
  EXPECT_TRUE(ClientDiagnostics::observers().observeApi) << "nobody takes the API's first answer";
  markHomeReady();
  clock.runUntilIdle();
  EXPECT_TRUE(AppStartTiming::sent());
  // The timing state is static and outlives the fixture, so it is switched off again for the tests
  // that follow.
  AppStartTiming::resetForTest(false);
}

TEST(StartTiming, OnlyGlobalUnicastCountsAsIpv6) {
  EXPECT_TRUE(AppStartTiming::isGlobalIpv6("2001:db8::1"));
  // Global unicast is 2000::/3, meaning a first group from 2000 to 3fff. This address sits at the
  // upper end and also shows that a prefix length after the address is accepted.
  EXPECT_TRUE(AppStartTiming::isGlobalIpv6("3fff::1/64"));
  // Link-local, here with an interface zone after the percent sign. The next one is a unique local
  // address from fc00::/7; neither is reachable from the internet.
  EXPECT_FALSE(AppStartTiming::isGlobalIpv6("fe80::1%eth0"));
  EXPECT_FALSE(AppStartTiming::isGlobalIpv6("fd00::1"));
  EXPECT_FALSE(AppStartTiming::isGlobalIpv6("192.168.1.2"));
}

TEST_F(ShellPieces, AttributionIsInertAndTheChannelUnknown) {
  auto channel = InstallChannelService::current();
  clock.runUntilIdle();
  EXPECT_EQ(installChannelName(channel.get()), "unknown");
  auto payload = InstallAttribution::signupPayload();
  clock.runUntilIdle();
  EXPECT_FALSE(payload.get().has_value());
  // Replaces the stored preferences, so the second call finds a saved attribution where the first
  // found none. Only its presence is checked, not its content.
  Prefs::resetForTest({{kInstallAttributionPreference, std::string(R"({"source":"ad"})")}});
  auto stored = InstallAttribution::signupPayload();
  clock.runUntilIdle();
  ASSERT_TRUE(stored.get().has_value());
}

TEST(FoldRegionsTest, OcclusionsRaiseTheTopInsetAndCentredFoldsAreFound) {
  FoldMediaData data;
  data.media.size = {400, 720};
  // The occlusion spans the full width at the top edge and is 40 high, so it becomes top padding.
  // The one below has the same shape but is 100 high and leaves the padding at 0.
  auto raised =
      applyFoldSnapshot(data, FoldSnapshot{.division = {}, .occlusion = {{0, 0, 400, 40}}});
  EXPECT_EQ(raised.media.padding.top, 40);
  auto tall =
      applyFoldSnapshot(data, FoldSnapshot{.division = {}, .occlusion = {{0, 0, 400, 100}}});
  EXPECT_EQ(tall.media.padding.top, 0);
  const Size size{400, 720};
  auto fold = [](Rect r) {
    return foldDisplayFeatures(FoldSnapshot{.division = {r}, .occlusion = {}});
  };
  // On a 720 high screen this fold runs from 350 to 370, so its middle is 360, exactly half. The
  // next one is centred on 200 and is refused.
  EXPECT_TRUE(horizontalFoldOf(fold({0, 350, 400, 20}), size).has_value());
  EXPECT_FALSE(horizontalFoldOf(fold({0, 190, 400, 20}), size).has_value());
  // Centred like the first, but it starts at x = 2 and so does not cross the full width.
  EXPECT_FALSE(horizontalFoldOf(fold({2, 350, 398, 20}), size).has_value());
}

// Whether a shape is filled or stroked in this colour anywhere in the drawing.
bool paints(const std::vector<RecordingCall>& calls, uint32_t rgb) {
  for (const auto& c : calls) {
    if (c.op == RecordingCall::Op::drawPath && c.paint.color == Color::rgb(rgb)) return true;
    // Drawing may be recorded inside nested pictures, so the search goes down into them; looking
    // at the top level alone could miss a colour that is on screen.
    if (c.op == RecordingCall::Op::drawPicture && c.picture && paints(c.picture->calls(), rgb))
      return true;
  }
  return false;
}

TEST_F(ShellPieces, TvShellCentresTheContentOnlyInTelevisionMode) {
  tester.setSize({1920, 1080});
  // Starts at a value the shell should not give, so the later check for 0 also proves that the
  // builder ran.
  double inset = -1;
  auto page = [&] {
    return MakeTvShell(Builder([&inset](BuildContext& c) {
                         inset = TvShell::bottomInset(c);
                         return SizedBox({.key = Key("tv-page"), .child = nullptr});
                       }),
                       kTvShellMaxContentWidth);
  };
  tester.pumpWidget(page());
  EXPECT_FALSE(tester.exists(Key("tv-shell")));
  EXPECT_FALSE(paints(tester.paint().calls(), kTvFullFrameFill));
  EXPECT_EQ(inset, 0);
  TvDevice::adoptLaunchArguments({"--television"});
  // Drops the old tree first, so the page is built anew in television mode instead of being
  // updated in place.
  tester.pumpWidget(nullptr);
  tester.pumpWidget(page());
  EXPECT_EQ(tester.sizeOf(Key("tv-page")).width, 560);
  EXPECT_EQ(inset, 54);
  EXPECT_TRUE(paints(tester.paint().calls(), kTvFullFrameFill));
  tester.setSize({500, 1080});
  tester.pump();
  // Here the margins decide: 450 is 90% of 500. At 1920 the same share would be 1728, so there the
  // width limit decides and gives 560. The inset of 54 is likewise 5% of the height 1080.
  EXPECT_EQ(tester.sizeOf(Key("tv-page")).width, 450);
}

TEST_F(ShellPieces, TvFocusableActivatesByKeysOnlyWithATapAction) {
  int taps = 0;
  FocusNode node("button");
  tester.pumpWidget(Column({MakeTvFocusable({.key = Key("enabled"),
                                             .child = SizedBox(40, 40),
                                             .onTap = [&taps] { ++taps; },
                                             .focusNode = &node}),
                            MakeTvFocusable({.key = Key("disabled"), .child = SizedBox(40, 40)})}));
  node.requestFocus();
  tester.pump();
  // Four activation keys give one tap each; the letter sent afterwards must leave the count at 4.
  for (const char* key : {"Enter", "Select", "GameButtonA", " "}) tester.sendKey(key);
  tester.sendKey("a");
  EXPECT_EQ(taps, 4);
}

TEST_F(ShellPieces, TheFocusRingFollowsTheLastInputOutsideTvModeAndStaysInIt) {
  for (bool tv : {false, true}) {
    SCOPED_TRACE(tv ? "tv" : "desktop");
    TvDevice::_apply(tv);
    // Resets the mode when the round ends, including when the ASSERT below returns early, so
    // television mode cannot leak into later tests.
    struct Off {
      ~Off() { TvDevice::resetForTest(); }
    } off;
    FocusNode node("button");
    tester.pumpWidget(nullptr);
    tester.pumpWidget(
        Column({MakeTvFocusable({.child = SizedBox(40, 40), .onTap = [] {}, .focusNode = &node}),
                SizedBox({.key = Key("elsewhere"), .width = 40, .height = 40})}));
    node.requestFocus();
    tester.pump();
    EXPECT_TRUE(paints(tester.paint().calls(), kTvFocusBlue));
    tester.tap(Key("elsewhere"));
    tester.pump();
    ASSERT_TRUE(node.hasFocus());
    // The node still has focus here, so a missing ring comes from the pointer input and not from
    // lost focus. The expected value is the mode itself: gone on the desktop, kept on TV.
    EXPECT_EQ(paints(tester.paint().calls(), kTvFocusBlue), tv);
    tester.sendKey("ArrowLeft");
    tester.pump();
    EXPECT_TRUE(paints(tester.paint().calls(), kTvFocusBlue));
  }
}

TEST_F(ShellPieces, BlurPageClosesOnATapOrAfterThreeSecondsUnlessCovered) {
  GlobalKey navKey("nav");
  auto* nav = pumpNavigator(navKey);
  ASSERT_NE(nav, nullptr);
  // This is the navigator's own element, not a page's, so pushes and pops through it are not tied
  // to one particular page.
  auto& context = *navKey.currentElement();
  (void)MyNavigator::pushToOpacityRaw(context, "Blur", MakeBlurPage(Text("done")));
  tester.pumpAndSettle();
  tester.pump(1s);
  tester.tap(Key("blur-page"));
  tester.pumpAndSettle();
  EXPECT_EQ(nav->routes().size(), 1u);
  tester.pump(3s);  // its timer finds nothing to close
  EXPECT_EQ(nav->routes().size(), 1u);

  (void)MyNavigator::pushToOpacityRaw(context, "Blur", MakeBlurPage(Text("done")));
  tester.pumpAndSettle();
  (void)MyNavigator::pushToRightRaw(context, "Next", Text("next"));
  tester.pumpAndSettle();
  tester.pump(3s);
  tester.pumpAndSettle();
  // The three are the root, the blur page and "Next". The blur page's three seconds have passed,
  // yet it must close neither itself nor the page above it.
  EXPECT_EQ(nav->routes().size(), 3u);  // covered: left alone

  MyNavigator::pop(context);
  MyNavigator::pop(context);
  tester.pumpAndSettle();
  MyNavigator::pop(context);  // the root page is never popped
  tester.pumpAndSettle();
  EXPECT_EQ(nav->routes().size(), 1u);
}

// A page that closes itself late (after a wait, or a second time) once it is already on its way
// out or gone closes nothing: not the page below it.
TEST_F(ShellPieces, APageAlreadyClosedClosesNothingMore) {
  GlobalKey navKey("nav");
  auto* nav = pumpNavigator(navKey);
  ASSERT_NE(nav, nullptr);
  auto& root = *navKey.currentElement();
  (void)MyNavigator::pushToRightRaw(root, "Below", Text("below"));
  tester.pumpAndSettle();
  // Filled in when the page builds, which is why the test settles and checks it before use.
  // Popping through a page's own context is what ties the request to that page.
  BuildContext* waiting = nullptr;
  (void)MyNavigator::pushToRightRaw(root, "Waiting", Builder([&](BuildContext& c) {
                                      waiting = &c;
                                      return Text("waiting");
                                    }));
  tester.pumpAndSettle();
  ASSERT_NE(waiting, nullptr);
  // A dialog over the page is what its pop closes first.
  (void)showDialogRaw(*waiting, {.builder = [](BuildContext&) { return Text("dialog"); }});
  tester.pumpAndSettle();
  // Root, "Below", "Waiting" and the dialog.
  ASSERT_EQ(nav->routes().size(), 4u);
  MyNavigator::pop(*waiting);
  tester.pumpAndSettle();
  ASSERT_EQ(nav->routes().size(), 3u);
  EXPECT_EQ(nav->current()->settings().name, "Waiting");

  MyNavigator::pop(*waiting);
  // Sent before the tester settles, while the page is still leaving. If it closed whatever was on
  // top, "Below" would go too and one route would remain instead of two.
  MyNavigator::pop(*waiting);  // on its way out: the page below stays
  tester.pumpAndSettle();
  ASSERT_EQ(nav->routes().size(), 2u);
  EXPECT_EQ(nav->current()->settings().name, "Below");
}

TEST_F(ShellPieces, TheFadeRouteAndTheBlurPageBlurThePageUnderThem) {
  GlobalKey navKey("nav");
  tester.setSize({400, 720});
  pumpNavigator(navKey);
  auto& context = *navKey.currentElement();
  // Shows that the root page has no blur of its own, so both blurs counted later come from the
  // push.
  EXPECT_TRUE(tester.backdropBlurs().empty());
  (void)MyNavigator::pushToOpacityRaw(context, "Blur", MakeBlurPage(Text("done")));
  tester.pumpAndSettle();
  // The route's blur over its faint tint, then the page's own over its shade, both full size.
  auto blurs = tester.backdropBlurs();
  ASSERT_EQ(blurs.size(), 2u);
  for (const auto& b : blurs) {
    EXPECT_DOUBLE_EQ(b.sigma, 5);
    EXPECT_EQ(b.rect, (Rect{0, 0, 400, 720}));
  }
  std::vector<std::string> order;
  // Kept in a local so that the recording outlives the loop that walks its calls.
  RecordingCanvas painted = tester.paint();
  for (const auto& call : painted.calls())
    if (call.op == RecordingCanvas::Call::Op::drawParagraph)
      order.push_back(call.text);
    else if (call.op == RecordingCanvas::Call::Op::backdropBlur)
      order.push_back("<blur>");
  // A backdrop blur affects only what was painted before it, so this order is what leaves the root
  // page blurred and "done" sharp.
  EXPECT_EQ(order, (std::vector<std::string>{"root", "<blur>", "<blur>", "done"}));
}

}  // namespace
}  // namespace quelvo::startup_test
