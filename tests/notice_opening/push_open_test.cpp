// Tapped notices: the "push_target_v1:" envelope's bounds and the precedence of an opening (a
// login approval stays pending, a ticket opens the support page, empty texts open nothing), and
// the "push_opened" event a local tap sends even when nothing opens.
#include "widgets/announcements/push_open.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "services/device_links.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"
#include "services/startup/startup_seams.h"
#include "services/telemetry/telemetry_caps.h"
#include "services/telemetry/telemetry_switches.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "support/event_capture.h"
#include "support/temp_dir.h"
#include "testing/widget_tester.h"
#include "utils/navigator_ready.h"
#include "widgets/basic.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

// The parsed data lacks both the 513-character template value and the unlisted key "other", while
// the two short listed values come back unchanged. One bad entry therefore costs that entry and
// not the whole envelope.
TEST(PushTargetEnvelope, BoundsAndKeys) {
  const PushData data = {{"payload", "vpn:5"},
                         {"template", std::string(513, 't')},
                         {"category", "service"},
                         {"other", "dropped"}};
  const std::string envelope = pushTargetPayload(data, "Title", "Body");
  // rfind with position 0 can match only at the start, so this is a prefix test.
  ASSERT_EQ(envelope.rfind("push_target_v1:", 0), 0u);
  const auto back = parsePushTarget(envelope);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->data, (PushData{{"payload", "vpn:5"}, {"category", "service"}}));
  EXPECT_EQ(back->title, "Title");
  EXPECT_EQ(back->body, "Body");

  // The body alone is 32768 characters, so the prefix and the base64 growth push the envelope past
  // the limit. The writer still builds it; the parser is the one that refuses.
  const std::string longBody(32768, 'b');
  const std::string tooLong = pushTargetPayload({}, "", longBody);
  ASSERT_GT(tooLong.size(), 32768u);
  EXPECT_FALSE(parsePushTarget(tooLong));
  // The prefix has 15 characters, so 32769 - 15 letters give an envelope of 32769 characters in
  // total.
  EXPECT_FALSE(parsePushTarget(std::string("push_target_v1:") + std::string(32769 - 15, 'A')));

  // A numeric body is refused; so are bad base64 and another prefix.
  const std::string numeric = R"({"data":{},"title":"t","body":3})";
  // GLib allocates the encoded text and the caller owns it. The concatenation below copies it, so
  // it can be freed right after the check.
  gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(numeric.data()), numeric.size());
  EXPECT_FALSE(parsePushTarget(std::string("push_target_v1:") + b64));
  g_free(b64);
  EXPECT_FALSE(parsePushTarget("push_target_v1:@@@@"));
  // substr(15) cuts off exactly the prefix, which leaves a valid encoded part behind a prefix that
  // differs only in its version.
  EXPECT_FALSE(parsePushTarget("push_target_v2:" + envelope.substr(15)));
}

TEST(PushTargetData, ChangeIpTargetAndRenewalTerm) {
  // A target can come from the payload text or from the action and service_id pair. The id must be
  // a plain positive number: "5" passes, while "05", "0" and a payload with a leading space give
  // no target.
  const struct {
    PushData data;
    std::optional<std::string> changeIp;
  } cases[] = {
      {{{"payload", "change_ip:5"}}, "5"},
      {{{"action", "change_ip"}, {"service_id", "5"}}, "5"},
      {{{"payload", " change_ip:5"}}, std::nullopt},
      {{{"payload", "change_ip:05"}}, std::nullopt},
      {{{"action", "change_ip"}, {"service_id", "0"}}, std::nullopt},
      {{{"action", "renew"}, {"service_id", "5"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(changeIpTargetFromData(c.data), c.changeIp) << ::testing::PrintToString(c.data);
    // The reported kind must agree with the parser. A payload such as "change_ip:05", which yields
    // no target, must not be counted as a change_ip opening either.
    EXPECT_EQ(PushOpen::openedKind(c.data) == "change_ip", c.changeIp.has_value());
  }
  EXPECT_EQ(changeIpPayload("7"), "change_ip:7");
  // A term of 12 is accepted, while 6 and a missing key both answer nothing instead of a default.
  EXPECT_EQ(preferredRenewalTerm({{"preferred_term_months", "12"}}), 12);
  EXPECT_EQ(preferredRenewalTerm({{"preferred_term_months", "6"}}), std::nullopt);
  EXPECT_EQ(preferredRenewalTerm({}), std::nullopt);
}

// Mounts a real root navigator for a signed-in account, so that an opening can be judged by the
// routes it leaves behind.
class PushOpening : public ::testing::Test {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    Prefs::resetForTest();
    // The token is in place before the revision is raised, so whoever reacts to the revision finds
    // the new account.
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = "acc-1", .sid = "s1"}));
    MyAPI::_raiseAccountRevision();
    t.setSize({480, 800});
    t.pumpWidget(
        Navigator({.key = oskelNavigatorKey(),
                   .routes = {{"/", [](BuildContext&,
                                       const RouteSettings&) { return Widget(SizedBox(0, 0)); }}},
                   .root = true}));
    // The lookup by key comes after the pump because the navigator state exists only once the
    // widget is mounted.
    navigator = navigatorOfKey(oskelNavigatorKey());
    ASSERT_TRUE(navigator);
  }
  void TearDown() override {
    // Replacing the tree unmounts the navigator while the account state its pages may use is still
    // there.
    t.pumpWidget(SizedBox(0, 0));
    MyAPI::resetForTest();
  }
  void run(Task<void> task) {
    // Openings need both timers and frames to advance, so each round runs the fake scheduler and
    // then pumps 50 ms until the task ends.
    ASSERT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      t.pump(Duration(50));
      return task.done();
    }));
  }

  // The tester keeps a pointer to this scheduler, so the scheduler is declared first and is
  // destroyed after it.
  ScopedFakeScheduler clock;
  WidgetTester t{&clock};
  NavigatorState* navigator = nullptr;
};

TEST_F(PushOpening, ALoginApprovalIsOnlyKeptPending) {
  run(PushOpenFlow::open({.data = {{"payload", "login_approval:ABCD-EFGH"}}}));
  Task<std::optional<std::string>> pending = DeviceLinks::instance().pendingCode();
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return pending.done();
  }));
  // The code is stored without its "login_approval:" prefix, and the single route below shows that
  // no page was pushed for it.
  EXPECT_EQ(pending.get(), "ABCD-EFGH");
  EXPECT_EQ(navigator->routes().size(), 1u);
}

TEST_F(PushOpening, ATicketOpensTheSupportPageAndEmptyTextsOpenNothing) {
  // The opening is spawned and the loop watches the navigator, so the test does not depend on the
  // task ending while the page is up. The spaces around the ticket number do not stop the page
  // from opening.
  spawn(PushOpenFlow::open({.data = {{"payload", "support_ticket: S00123456 "}}}), "push");
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    t.pump(Duration(50));
    return navigator->current()->name() == "Support Page";
  }));
  // Back to the first page, with 400 ms for the transition, so that the route count below speaks
  // for the second opening alone.
  navigator->popUntilFirst();
  t.pump(Duration(400));

  // "hello" matches no known target, so the notice could show only its texts, and both are empty.
  run(PushOpenFlow::openLocalTarget(pushTargetPayload({{"payload", "hello"}}, "", "")));
  t.pump(Duration(400));
  EXPECT_EQ(navigator->routes().size(), 1u);
}

// The same openings with the telemetry pipeline delivering to the fake backend.
class PushOpeningEvents : public PushOpening {
 protected:
  // The base set-up runs first because it resets MyAPI, and the endpoint hook is installed on the
  // state it leaves.
  void SetUp() override {
    PushOpening::SetUp();
    backend = fakes::FakeBackend::started();
    // The lambda reads the backend member on each call, so the backend must outlive every request
    // made through this hook.
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    TelemetryCaps::resetForTest();
    ClientDiagnostics::resetForTest();
    ClientDiagnostics::install();
    TrialOfferAnalytics::resetForTest(dir.str());
    events = std::make_unique<EventCapture>(*backend);
  }
  void TearDown() override {
    // The page tree and MyAPI go first, while the backend behind the endpoint hook still exists;
    // the backend is released last.
    PushOpening::TearDown();
    TrialOfferAnalytics::resetForTest(dir.str());
    ClientDiagnostics::resetForTest();
    TelemetryCaps::resetForTest();
    backend.reset();
  }
  std::vector<nlohmann::json> propsOf(const std::string& name) {
    // Events wait in the telemetry queue until they are flushed, so reading the capture without
    // this could miss them.
    run(TrialOfferAnalytics::flushNow());
    return events->propsOf(name);
  }

  TempDir dir;
  // As members, these overrides are already in force when SetUp installs the pipeline and stay so
  // through TearDown.
  TestModeSwitch::Force journal{TelemetrySwitches::journal, true};
  TestModeSwitch::Force anonymous{TelemetrySwitches::anonymous, true};
  TestModeSwitch::Force actions{TelemetrySwitches::appActions, true};
  std::unique_ptr<fakes::FakeBackend> backend;
  std::unique_ptr<EventCapture> events;
};

TEST_F(PushOpeningEvents, ALocalTapReportsItsKindEvenWhenNothingOpens) {
  // An unknown payload is reported as "other" and an empty one as "text". Neither opens a page,
  // yet both taps are counted, in the order they were made.
  run(PushOpenFlow::openLocalTarget(pushTargetPayload({{"payload", "hello"}}, "", "")));
  run(PushOpenFlow::openLocalTarget(pushTargetPayload({{"payload", ""}}, "", "")));
  const auto opened = propsOf("push_opened");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].value("kind", ""), "other");
  EXPECT_EQ(opened[0].value("source", ""), "local");
  EXPECT_EQ(opened[1].value("kind", ""), "text");
  EXPECT_EQ(opened[1].value("source", ""), "local");
}

TEST_F(PushOpeningEvents, AnUnlistedAnnouncementFallsToItsTextUnderTheAppName) {
  // The announcement id is not in the backend's list, so the opening falls back to the body. No
  // title was given, and the sheet is headed by the app name instead.
  spawn(PushOpenFlow::open({.data = {{"payload", "announcement:not-listed"}, {"body", "Hello"}}}),
        "push");
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    t.pump(Duration(50));
    return t.exists(Key("notification-sheet"));
  }));
  EXPECT_TRUE(t.findText("QuelvoVPN"));
  EXPECT_TRUE(t.findText("Hello"));
  // The fallback must come after asking the backend for the list, not instead of it.
  EXPECT_GE(backend->requests("GET", "/announcements").size(), 1u);
}

}  // namespace
}  // namespace quelvo::testing
