// Notice impressions: reported once at the first really visible frame, again only as a new notice;
// inline error texts report only while their account is current.
#include <glib.h>
#include <gtest/gtest.h>

#include "services/my_api/my_api.h"
#include "testing/nav_tester.h"
#include "visuals_fixture.h"
#include "widgets/animation.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/notice_impression.h"
#include "widgets/notice_origin.h"
#include "widgets/scroll.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {
using visuals_test::EventLog;

// Adds nothing to the page but its type: a notice inside it that names no screen is reported with
// the screen "SupportPage". Renaming the class changes the reported name and breaks that check.
class SupportPage : public StatelessWidget {
 public:
  explicit SupportPage(Widget c) : child(std::move(c)) {}
  Widget child;
  Widget build(BuildContext&) const override { return child; }
};

// Fills in only what the caller left out, so a test names just the fields it is about. An empty
// reason cannot be passed through here, since it is replaced.
Widget notice(NoticeImpressionOptions o = {}) {
  if (o.reason.empty()) o.reason = "operation_failed";
  if (!o.child) o.child = Text("Something failed");
  return NoticeImpression(std::move(o));
}

// Moves the clock by one recheck interval and 16 ms more, so that a check already scheduled is due
// within the pump.
void settle(WidgetTester& t) { t.pump(Duration(kNoticeRecheckMs + 16)); }

TEST(NoticeImpression, ReportsOnceWithItsFieldsAndAgainOnlyAsANewNotice) {
  WidgetTester t;
  EventLog log;
  int shown = 0;
  // Each call gives a tree of the same shape, so pumping it again updates the notice in place, and
  // only the changed fields decide whether it counts as new.
  auto page = [&](std::string reason, std::optional<std::string> identity,
                  std::string presentation) {
    return make<SupportPage>(Column({notice({.reason = reason,
                                             .severity = "warning",
                                             .presentation = presentation,
                                             .serviceId = "42",
                                             .attemptId = "att-1",
                                             .identity = identity,
                                             .onShown = [&] { ++shown; }})}));
  };
  t.pumpWidget(page("tunnel_health_warning", "a", "banner"));
  settle(t);
  // The test must stop here when nothing was reported, as the next line reads the first event.
  ASSERT_EQ(log.count("ui_notice_shown"), 1u);
  // This refers into the log's vector, which may move its elements when another event arrives.
  // Read it before the next pump that can report.
  const auto& p = log.events[0].second;
  EXPECT_EQ(p["screen"], "SupportPage");
  EXPECT_EQ(p["reason"], "tunnel_health_warning");
  EXPECT_EQ(p["severity"], "warning");
  EXPECT_EQ(p["presentation"], "banner");
  // A warning is reported as not ok; the next test shows that info is.
  EXPECT_EQ(p["ok"], false);
  EXPECT_EQ(p["service_id"], "42");
  EXPECT_EQ(p["attempt_id"], "att-1");
  EXPECT_EQ(shown, 1);

  t.pumpWidget(page("tunnel_health_warning", "a", "panel"));  // presentation alone: the same notice
  settle(t);
  EXPECT_EQ(log.count("ui_notice_shown"), 1u);
  t.pumpWidget(page("tunnel_health_warning", "b", "panel"));  // another identity: a new notice
  settle(t);
  EXPECT_EQ(log.count("ui_notice_shown"), 2u);
  // The identity stays "b" this time: a changed reason is enough for a new notice.
  t.pumpWidget(page("operation_failed", "b", "panel"));
  settle(t);
  EXPECT_EQ(log.count("ui_notice_shown"), 3u);
  // Time alone, without a rebuild, brings no repeat.
  t.pump(Duration(1000));
  EXPECT_EQ(log.count("ui_notice_shown"), 3u);
}

// Neither notice stands inside a page, so the first has no screen to take a name from, while the
// second brings its own. The events come in the order of the column.
TEST(NoticeImpression, ScreenDefaultsToUnknownAndInfoIsOk) {
  WidgetTester t;
  EventLog log;
  t.pumpWidget(Column({notice({.reason = "snackbar_message", .severity = "info"}),
                       notice({.reason = "named", .screen = "HomePage"})}));
  settle(t);
  ASSERT_EQ(log.count("ui_notice_shown"), 2u);
  EXPECT_EQ(log.events[0].second["screen"], "unknown");
  EXPECT_EQ(log.events[0].second["ok"], true);
  EXPECT_EQ(log.events[1].second["screen"], "HomePage");
  EXPECT_FALSE(
      log.events[1].second.contains("attempt_id"));  // only when given (or inside an attempt)
}

TEST(NoticeImpression, HiddenNoticesWaitUntilTheyAreShown) {
  struct Case {
    const char* name;
    // The flag changes a value inside the same wrapper, so the notice is revealed and not
    // replaced. In the last case a top padding of 900 puts it below the 720 px window, and 100
    // brings it inside.
    std::function<Widget(bool shown, Widget n)> wrap;
  } cases[] = {
      {"zero opacity", [](bool s, Widget n) { return Opacity(s ? 0.4 : 0.0, n); }},
      {"off-stage",
       [](bool s, Widget n) {
         // With maintainSize the hidden notice still has its place and size, so a check of its
         // size alone would report it too early.
         return Visibility({.visible = s, .maintainSize = true, .child = n});
       }},
      {"outside the window",
       [](bool s, Widget n) { return Padding(EdgeInsets::only(0, s ? 100 : 900, 0, 0), n); }},
  };
  for (const auto& c : cases) {
    WidgetTester t;
    EventLog log;
    t.pumpWidget(Stack({c.wrap(false, notice())}, {.clip = false}));
    settle(t);
    // Leaves time for further rechecks, which must not report a hidden notice either.
    t.pump(Duration(500));
    EXPECT_EQ(log.count("ui_notice_shown"), 0u) << c.name;
    // Tester and log are the same as before, so the one event counted below comes from the reveal.
    t.pumpWidget(Stack({c.wrap(true, notice())}, {.clip = false}));
    settle(t);
    EXPECT_EQ(log.count("ui_notice_shown"), 1u) << c.name;
  }
}

TEST(NoticeImpression, AFadeInIsReportedOnlyOnceItsOpacityIsAboveZero) {
  WidgetTester t;
  EventLog log;
  auto page = [](double opacity) {
    return Column(
        {AnimatedOpacity({.opacity = opacity, .duration = Duration(300), .child = notice()})});
  };
  t.pumpWidget(page(0));
  // Longer than the 300 ms of the animation, so the notice has rested at zero opacity before the
  // fade-in starts.
  t.pump(Duration(400));
  EXPECT_EQ(log.count("ui_notice_shown"), 0u);
  t.pumpWidget(page(1));
  // Half of the 300 ms fade: the notice is partly transparent and already reported, so the report
  // does not wait for full opacity.
  t.pump(Duration(150));
  EXPECT_EQ(log.count("ui_notice_shown"), 1u);
  // Runs the fade to its end; the rising opacity must not report the notice again.
  t.pump(Duration(400));
  EXPECT_EQ(log.count("ui_notice_shown"), 1u);
}

TEST(NoticeImpression, ANoticeScrolledIntoViewIsReportedOnce) {
  WidgetTester t;
  EventLog log;
  ScrollController scroll;
  Widgets rows;
  // Twenty rows of 100 px put the notice at 2000, well below the 720 px seen at the start.
  for (int i = 0; i < 20; ++i) rows.push_back(SizedBox({.height = 100.0, .child = Text("row")}));
  rows.push_back(notice({.child = SizedBox({.height = 40.0, .child = Text("late error")})}));
  t.pumpWidget(ScrollView({.controller = &scroll, .child = Column(rows)}));
  settle(t);
  EXPECT_EQ(log.count("ui_notice_shown"), 0u);
  scroll.jumpTo(1300);  // the notice at 2000..2040 now ends 20 px inside a 720 px window
  settle(t);
  EXPECT_EQ(log.count("ui_notice_shown"), 1u);
  // Scrolls the notice out of view and back, which must not make it a new one.
  scroll.jumpTo(0);
  settle(t);
  // The content is 2040 px high, so its end is reached at 2040 - 720 = 1320. The whole notice is
  // in view at 1400, whether or not the jump is limited to that end.
  scroll.jumpTo(1400);
  settle(t);
  EXPECT_EQ(log.count("ui_notice_shown"), 1u);
}

TEST(NoticeImpression, ANoticeOnACoveredRouteWaitsUntilItsRouteIsOnTopAgain) {
  WidgetTester t;
  EventLog log;
  // Turns a widget into the builder a route needs; the widget is copied into it, so it can be
  // built again.
  auto page = [](Widget w) { return [w](BuildContext&, const RouteSettings&) { return w; }; };
  t.pumpWidget(Navigator({.routes = {{"/", page(Text("home"))},
                                     {"/notice", page(notice())},
                                     {"/cover", page(Text("cover"))}},
                          .root = true}));
  testNavigator(t)->open("/notice");
  testNavigator(t)->open("/cover");  // in the same turn: the notice's route is never on top
  t.pumpAndSettle();
  t.pump(Duration(500));
  EXPECT_EQ(log.count("ui_notice_shown"), 0u);
  // Uncovers the route that has held the notice all along; only now may it report.
  testNavigator(t)->pop();
  t.pumpAndSettle();
  settle(t);
  EXPECT_EQ(log.count("ui_notice_shown"), 1u);
}

TEST(NoticeImpression, AStaleNoticeIsNotReportedUntilItIsCurrentAgain) {
  WidgetTester t;
  EventLog log;
  // Three answers are possible: false means stale, true means current, and empty means no answer.
  // The notice asks through a reference, so changing this variable changes what it hears.
  std::optional<bool> current = false;
  t.pumpWidget(Column({notice({.stillCurrent = [&] { return current; }})}));
  settle(t);
  t.pump(Duration(500));
  EXPECT_EQ(log.count("ui_notice_shown"), 0u);
  current = std::nullopt;  // no answer counts as current; the next scheduled check reports it
  t.pumpWidget(Column({notice({.stillCurrent = [&] { return current; }})}));
  settle(t);
  EXPECT_EQ(log.count("ui_notice_shown"), 1u);
}

// Makes a token with the client id in its middle part. The id goes into the JSON without escaping,
// so it must hold no quotes or backslashes; the tests use "A" and "B".
std::string jwt(const std::string& clientId) {
  std::string payload = "{\"client_id\":\"" + clientId + "\"}";
  // GLib allocates the encoded text, so it is copied into a string and freed with g_free.
  gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(payload.data()), payload.size());
  std::string s(b);
  g_free(b);
  // Tokens use the URL form of base64: "-" and "_" for "+" and "/", and no "=" at the end. For "A"
  // the payload has 17 bytes, which encode to 24 characters, one of them padding, leaving 23.
  for (char& c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!s.empty() && s.back() == '=') s.pop_back();
  return "eyJhbGciOiJub25lIn0." + s + ".sig";
}

// The token is kept in static state of MyAPI, so it is reset on both sides of each test; otherwise
// one test's account would reach the next.
class ErrorTextTest : public ::testing::Test {
 protected:
  void SetUp() override { MyAPI::resetForTest(); }
  void TearDown() override { MyAPI::resetForTest(); }
};

TEST_F(ErrorTextTest, OriginsFollowTheAccount) {
  MyAPI::_setAccessToken(jwt("A"));
  // Remembers whose account it is now; isCurrent later compares that with the account of that
  // moment.
  auto a = NoticeOrigin::capture();
  EXPECT_EQ(a.owner, "A");
  EXPECT_FALSE(a.signedOut);
  EXPECT_TRUE(a.isCurrent());
  MyAPI::_setAccessToken(jwt("B"));
  EXPECT_FALSE(a.isCurrent());

  // Being signed out is an origin of its own, with an empty owner. It is current as long as nobody
  // is signed in, and signing in ends it.
  MyAPI::_setAccessToken(std::nullopt);
  auto out = NoticeOrigin::capture();
  EXPECT_TRUE(out.signedOut);
  EXPECT_EQ(out.owner, "");
  EXPECT_TRUE(out.isCurrent());
  MyAPI::_setAccessToken(jwt("A"));
  EXPECT_FALSE(out.isCurrent());

  auto again = NoticeOrigin::capture();
  // The token is still that of "A", so the owner alone does not decide: a raised revision ends
  // older origins of the same account too.
  MyAPI::_raiseAccountRevision();
  EXPECT_FALSE(again.isCurrent());
}

TEST_F(ErrorTextTest, RedTextsWithACurrentOriginOrAReasonReportThemselves) {
  MyAPI::_setAccessToken(jwt("A"));
  // The token does not change after this, so the origin stays current and the cases differ only in
  // colour, reason, origin and stillShown.
  auto origin = NoticeOrigin::capture();
  struct Case {
    const char* name;
    BodySimpleTextOptions o;
    size_t reports;
  } cases[] = {
      {"red with origin", {.text = "Failed", .color = brand::red, .origin = origin}, 1},
      {"red accent with origin",
       {.text = "Failed", .color = brand::redAccent, .origin = origin},
       1},
      {"reason in another colour",
       {.text = "Failed",
        .color = Colors::white,
        .origin = origin,
        .reason = std::string("operation_failed")},
       1},
      {"another colour, no reason", {.text = "Note", .color = Colors::white, .origin = origin}, 0},
      {"red without origin", {.text = "Failed", .color = brand::red}, 0},
      {"red, not shown any more",
       {.text = "Failed",
        .color = brand::red,
        .origin = origin,
        .stillShown = [] { return std::optional(false); }},
       0},
  };
  for (auto& c : cases) {
    WidgetTester t;
    EventLog log;
    t.pumpWidget(Column({BodySimpleText(c.o)}));
    settle(t);
    EXPECT_EQ(log.count("ui_notice_shown"), c.reports) << c.name;
    if (c.reports) {
      // A text without a reason of its own is reported as "visible_error_text".
      EXPECT_EQ(log.events[0].second["reason"], c.o.reason.value_or("visible_error_text"))
          << c.name;
      EXPECT_EQ(log.events[0].second["presentation"], "inline");
    }
  }
}

TEST_F(ErrorTextTest, AnErrorTextOfAnotherAccountIsShownButNotReportedAndANewTextReportsAgain) {
  MyAPI::_setAccessToken(jwt("A"));
  auto origin = NoticeOrigin::capture();
  WidgetTester t;
  EventLog log;
  // The origin is read through a reference at each call, so the new capture further down reaches
  // the pages built after it.
  auto page = [&](std::string text) {
    return Column(
        {BodySimpleText({.key = Key("err"), .text = text, .color = brand::red, .origin = origin})});
  };
  // The account changes before the first build, so the text is drawn with an origin that is
  // already stale.
  MyAPI::_setAccessToken(jwt("B"));
  t.pumpWidget(page("Failed"));
  settle(t);
  EXPECT_TRUE(t.exists(byText("Failed")));
  EXPECT_EQ(log.count("ui_notice_shown"), 0u);

  MyAPI::_setAccessToken(jwt("A"));
  origin = NoticeOrigin::capture();
  t.pumpWidget(page("Failed"));
  settle(t);
  EXPECT_EQ(log.count("ui_notice_shown"), 1u);
  // The same text with the same origin is still the same notice.
  t.pumpWidget(page("Failed"));
  settle(t);
  EXPECT_EQ(log.count("ui_notice_shown"), 1u);
  // Only the text differs here, and that makes it a new notice.
  t.pumpWidget(page("Failed again"));
  settle(t);
  EXPECT_EQ(log.count("ui_notice_shown"), 2u);
}

}  // namespace
}  // namespace quelvo
