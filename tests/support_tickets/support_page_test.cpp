// The support page against the fake desk: the too-short message, retries with the same request
// id, the unavailable box, new replies, resolving, the refresh timer and life cycle, signing out
// and the fallback links.
#include "pages/support_page.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "fake/fake_platform.h"
#include "localization/translations.h"
#include "services/my_api/endpoint_config.h"
#include "services/startup/startup_seams.h"
#include "support_fixture.h"
#include "testing/widget_tester.h"
#include "utils/my_navigator.h"
#include "utils/navigator_ready.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/lifecycle.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"
#include "widgets/text_field.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;

// g_uri_unescape_string returns null for a malformed escape, which becomes an empty string here.
// g_free accepts null.
std::string supportPageTestUnescape(const std::string& text) {
  gchar* raw = g_uri_unescape_string(text.c_str(), nullptr);
  std::string out = raw != nullptr ? raw : "";
  g_free(raw);
  return out;
}

class SupportPageTest : public SupportTest {
 protected:
  void SetUp() override {
    SupportTest::SetUp();
    // Only the two contacts are replaced in the built-in configuration, so the tests can compare
    // the launched links with known addresses.
    EndpointConfig config = EndpointConfig::builtIn();
    config.contacts.supportEmail = "help@example.org";
    config.contacts.supportBot = "https://t.me/example_bot";
    EndpointConfig::setCurrentForTest(config);
    appLifecycle().moveTo(LifecycleState::resumed);
    t.setSize({480, 900});
    // The root route is an empty box, and the page under test is pushed over it. The navigator's
    // state can be looked up only after this pump has mounted the tree.
    t.pumpWidget(SnackBarHost(
        Navigator({.key = oskelNavigatorKey(),
                   .routes = {{"/", [](BuildContext&,
                                       const RouteSettings&) { return Widget(SizedBox(0, 0)); }}},
                   .root = true}),
        true));
    navigator = navigatorOfKey(oskelNavigatorKey());
    ASSERT_TRUE(navigator);
  }
  void TearDown() override {
    // Replacing the tree takes the page down while its configuration, API and backend are still in
    // place. The lifecycle is shared by the tests, and some leave it hidden, so it goes back to
    // resumed as well.
    t.pumpWidget(SizedBox(0, 0));
    appLifecycle().moveTo(LifecycleState::resumed);
    EndpointConfig::resetForTest();
    SupportTest::TearDown();
  }
  void openPage(SupportCategory category = SupportCategory::connection, std::string draft = "") {
    (void)MyNavigator::pushToRightRaw(navigator->context(), kSupportPageRoute,
                                      MakeSupportPage(SupportSource::appSupport, draft, category));
    // Taps reach the page once its transition has ended.
    for (int i = 0; i < 4; ++i) t.pump(Duration(150));
  }
  // Each turn runs the queued work, then draws a frame, then asks done(), so the condition sees
  // widgets built from the work that has just run. Returns false when the loop's time limit passes
  // first.
  bool until(const std::function<bool()>& done) {
    return runMainLoopUntil([&] {
      clock.runUntilIdle();
      t.pump(Duration(50));
      return done();
    });
  }
  bool shows(const std::string& key) { return t.findText(tr(key)) != nullptr; }
  void press(const char* key) { t.tap(Key(key)); }
  void type(const char* key, const std::string& text) { t.enterText(Key(key), text); }
  // The ids come in the order the sends arrived. A send without an id adds an empty string, so
  // indexes still match the requests.
  std::vector<std::string> requestIds() {
    std::vector<std::string> ids;
    for (const auto& r : backend->requests("POST", "/support/tickets")) {
      ids.push_back(r.json().value("request_id", ""));
    }
    return ids;
  }
  nlohmann::json openAnswered() {
    auto row = fakes::supportTicketRow("S00005012", "open", "connection", "Drops at night",
                                       "2024-05-01T09:00:00Z");
    row["replies"].push_back(fakes::supportReplyRow(1, "Try Kestrix", "2024-05-01T10:00:00Z"));
    return row;
  }

  // The tester borrows the fixture's clock. That is a base class member, so it exists before the
  // tester and outlives it.
  fake::FakePlatform platform;
  WidgetTester t{&clock};
  NavigatorState* navigator = nullptr;
};

// Length counts without the outer spaces: " hi " and " hi!" both have four characters, but the
// first trims to two and is refused, while the second trims to three and goes out.
TEST_F(SupportPageTest, ATooShortMessageShowsItsErrorAndSendsNothing) {
  openPage();
  ASSERT_TRUE(until([&] { return t.exists(Key("support-send")); }));
  type("support-message", " hi ");
  press("support-send");
  ASSERT_TRUE(until([&] { return shows("support_message_empty"); }));
  EXPECT_EQ(sent("POST", "/support/tickets"), 0u);
  type("support-message", " hi!");
  // The error disappears on typing alone, before send is pressed again.
  ASSERT_TRUE(until([&] { return !shows("support_message_empty"); }));
  press("support-send");
  ASSERT_TRUE(until([&] { return sent("POST", "/support/tickets") == 1u; }));
}

TEST_F(SupportPageTest, ARateLimitedSendRetriesWithTheSameIdAndASentOneStartsANewId) {
  // The first send is refused with 429 and the second accepted with 201. For the third the test
  // waits only until it has been sent, not for its answer.
  backend->onSequence(
      "POST", "/support/tickets",
      {FakeResponse::refusal(429, "slow"),
       FakeResponse::success(
           {{"ticket", fakes::supportTicketRow("S00000001", "open", "billing", "card declined",
                                               "2024-05-01T09:00:00Z")}},
           201)});
  openPage(SupportCategory::billing);
  ASSERT_TRUE(until([&] { return t.exists(Key("support-send")); }));
  type("support-message", "card declined");
  press("support-send");
  ASSERT_TRUE(until([&] { return shows("support_rate_limited"); }));
  EXPECT_EQ(t.count(byTypeName("NoticeImpression")), 0u) << "a refused send reports nothing";
  press("support-send");
  // A refused send also shows a box under the support-outcome key, so the key alone could still be
  // the old box. The rate limit text must be gone as well.
  ASSERT_TRUE(
      until([&] { return t.exists(Key("support-outcome")) && !shows("support_rate_limited"); }));
  type("support-message", "and another thing");
  press("support-send");
  ASSERT_TRUE(until([&] { return sent("POST", "/support/tickets") == 3u; }));
  const auto ids = requestIds();
  // Sends 0 and 1 are the same message before and after the refusal, so they share an id. Send 2
  // follows a success and is a new request, so its id must differ.
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  EXPECT_EQ(backend->requests("POST", "/support/tickets")[0].json()["category"], "billing");
}

// A 500 is a plain failure: it uses the support-outcome box and not the unavailable one, and like
// the rate limit it counts no impression.
TEST_F(SupportPageTest, AFailedSendShowsItsPlainBoxWithoutAnImpression) {
  backend->on("POST", "/support/tickets", FakeResponse::refusal(500, "down"));
  openPage();
  ASSERT_TRUE(until([&] { return t.exists(Key("support-send")); }));
  type("support-message", "tunnel drops");
  press("support-send");
  ASSERT_TRUE(until([&] { return shows("support_failed"); }));
  EXPECT_TRUE(t.exists(Key("support-outcome")));
  EXPECT_EQ(t.count(byTypeName("NoticeImpression")), 0u);
}

TEST_F(SupportPageTest, AFailedRefreshKeepsTheLoadedCardsUnderItsLine) {
  seed(nlohmann::json::array({openAnswered()}));
  openPage();
  ASSERT_TRUE(until([&] { return t.exists(Key("support-ticket-S00005012")); }));
  EXPECT_FALSE(shows("support_tickets_failed"));
  // The route is changed only after the first load has succeeded, so there are cards on the page
  // that the failed refresh could wrongly remove.
  backend->on("GET", "/support/tickets", FakeResponse::refusal(500, "down"));
  press("support-refresh");
  ASSERT_TRUE(until([&] { return shows("support_tickets_failed"); }));
  EXPECT_TRUE(t.exists(Key("support-ticket-S00005012"))) << "the shown list stays";
  EXPECT_TRUE(t.findText("Try Kestrix"));
  EXPECT_FALSE(shows("retry")) << "no retry over a shown list";
}

TEST_F(SupportPageTest, AClosedTicketsTextsAndAReplyAnsweredWithAnotherTicket) {
  auto closed = fakes::supportTicketRow("S00005013", "closed", "billing", "Refund please",
                                        "2024-05-01T09:00:00Z");
  // The reason decides between the two end states: "resolved" would give the resolved status,
  // while any other reason, as here, reads as closed.
  closed["closed_reason"] = "inactive";  // closed, not resolved
  seed(nlohmann::json::array({closed}));
  openPage();
  ASSERT_TRUE(until([&] { return t.exists(Key("support-ticket-S00005013")); }));
  EXPECT_TRUE(shows("support_status_closed"));
  EXPECT_TRUE(shows("support_reply_again"));
  EXPECT_FALSE(shows("support_reply_open"));
  EXPECT_FALSE(t.exists(Key("support-resolve-S00005013"))) << "nothing to resolve";
  press("support-reply-open-S00005013");
  ASSERT_TRUE(until([&] { return t.exists(Key("support-reply-S00005013")); }));
  const auto* field = t.find(Key("support-reply-S00005013"))->widget().as<TextFieldWidget>();
  ASSERT_TRUE(field);
  EXPECT_EQ(field->o.hint, tr("support_reply_placeholder_closed"));

  int64_t next = 0;
  {
    // The number is read before the reply is sent, because the desk uses it for the ticket it
    // opens in answer. With nextNumber at 7000, say, the new card would be support-ticket-S7000.
    std::lock_guard lock(desk->mu);
    next = desk->nextNumber;
  }
  const std::string opened = "S" + std::to_string(next);
  type("support-reply-S00005013", "It came back");
  press("support-reply-send-S00005013");
  ASSERT_TRUE(until([&] { return t.exists(Key("support-ticket-" + opened)); }));
  EXPECT_TRUE(t.findText(tr("support_reply_sent_new", {{"number", opened}})))
      << "told under the ticket replied to";
  // The plain confirmation would hide that the reply went to a different ticket, so only the text
  // with the new number may show.
  EXPECT_FALSE(shows("support_reply_sent"));
}

TEST_F(SupportPageTest, ADraftAndCategoryShowAndOneComposerIsOpenAtATime) {
  auto second = fakes::supportTicketRow("S00005020", "open", "billing", "Charged twice",
                                        "2024-05-02T09:00:00Z");
  seed(nlohmann::json::array({openAnswered(), second}));
  t.setSize({480, 2000});  // both cards in view, so their buttons take taps
  openPage(SupportCategory::billing, "Please cancel my plan");
  ASSERT_TRUE(until([&] { return t.exists(Key("support-ticket-S00005020")); }));
  const auto* message = t.find(Key("support-message"))->widget().as<TextFieldWidget>();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->o.controller->text(), "Please cancel my plan");
  const auto* billing = t.find(Key("support-category-billing"))->widget().as<ChipWidget>();
  const auto* connection = t.find(Key("support-category-connection"))->widget().as<ChipWidget>();
  ASSERT_TRUE(billing && connection);
  EXPECT_TRUE(billing->o.selected);
  EXPECT_FALSE(connection->o.selected);

  press("support-reply-open-S00005012");
  ASSERT_TRUE(until([&] { return t.exists(Key("support-reply-S00005012")); }));
  EXPECT_EQ(t.find(Key("support-reply-S00005012"))->widget().as<TextFieldWidget>()->o.hint,
            tr("support_reply_placeholder"));
  type("support-reply-S00005012", "still broken");
  // Opening the second composer closes the first. The text typed there, "still broken", must not
  // turn up in the new field, which starts empty.
  press("support-reply-open-S00005020");
  ASSERT_TRUE(until([&] { return t.exists(Key("support-reply-S00005020")); }));
  EXPECT_FALSE(t.exists(Key("support-reply-S00005012")));
  EXPECT_EQ(
      t.find(Key("support-reply-S00005020"))->widget().as<TextFieldWidget>()->o.controller->text(),
      "");

  // Added to another ticket that was already open: the number and the promised hours.
  auto other = fakes::supportTicketRow("S00005030", "open", "billing", "Charged twice",
                                       "2024-05-03T09:00:00Z");
  // The reply goes to S00005020 but the answer names S00005030 with created set to false, which
  // means it was added to a ticket that already existed. The message therefore carries the number
  // S00005030 and the 12 hours from sla_hours.
  other["created"] = false;
  other["sla_hours"] = 12;
  backend->on("POST", "/support/tickets/S00005020/reply",
              FakeResponse::json(200, {{"data", {{"ticket", other}}}}));
  type("support-reply-S00005020", "and again");
  press("support-reply-send-S00005020");
  ASSERT_TRUE(until([&] {
    return t.findText(tr("support_appended", {{"number", "S00005030"}, {"hours", "12"}}));
  }));
}

TEST_F(SupportPageTest, AnUnavailableDeskShowsTheAmberBoxWithBothFallbacks) {
  // A 404 with no error code means that the desk itself is not there, which the page treats
  // differently from a refusal such as the 500 above.
  backend->on("POST", "/support/tickets", FakeResponse::text(404, ""));
  openPage();
  ASSERT_TRUE(until([&] { return t.exists(Key("support-send")); }));
  type("support-message", "tunnel drops");
  press("support-send");
  ASSERT_TRUE(until([&] { return t.exists(Key("support-outcome-unavailable")); }));
  EXPECT_TRUE(shows("support_unavailable"));
  // Each link is found twice: the page has its own pair, and the amber box adds another.
  EXPECT_EQ(t.findAll(Key("support-email")).size(), 2u);
  EXPECT_EQ(t.findAll(Key("support-telegram")).size(), 2u);
}

// The first load sets the baseline: reply 1 is already there and is not marked as new. Reply 2
// arrives between two loads, so the refresh marks it.
TEST_F(SupportPageTest, ANewReplyIdIsMarkedButTheFirstLoadMarksNothing) {
  seed(nlohmann::json::array({openAnswered()}));
  openPage();
  ASSERT_TRUE(until([&] { return t.exists(Key("support-ticket-S00005012")); }));
  EXPECT_FALSE(shows("support_new_reply"));
  EXPECT_TRUE(t.findText("Try Kestrix"));
  {
    // The inner block releases the lock before the refresh, whose route reads the same desk data.
    std::lock_guard lock(desk->mu);
    desk->of("acc-1").tickets[0]["replies"].push_back(
        fakes::supportReplyRow(2, "Did it help?", "2024-05-01T12:00:00Z"));
  }
  press("support-refresh");
  ASSERT_TRUE(until([&] { return shows("support_new_reply"); }));
}

TEST_F(SupportPageTest, ResolvingBusyAndAResolvedTicketStillOpenIsLoadedOnceMore) {
  auto row = openAnswered();
  row["can_resolve"] = true;
  seed(nlohmann::json::array({row}));
  {
    std::lock_guard lock(desk->mu);
    // A number in the busy set makes the desk refuse to resolve that ticket, and the page then
    // shows the busy text. The ticket stays open, so the button can be pressed again below.
    desk->of("acc-1").busy.insert("S00005012");
  }
  openPage();
  ASSERT_TRUE(until([&] { return t.exists(Key("support-resolve-S00005012")); }));
  press("support-resolve-S00005012");
  ASSERT_TRUE(until([&] { return shows("support_resolve_busy"); }));

  // The desk closes it but the list still shows it open: one more load after 2 s.
  auto closed = row;
  closed["state"] = "closed";
  backend->on("POST", "/support/tickets/S00005012/resolve",
              FakeResponse::success({{"ticket", closed}}));
  // From here the two routes disagree on purpose: resolving answers with a closed ticket, while
  // each list still returns the open row.
  backend->on("GET", "/support/tickets", FakeResponse::success({{"tickets", {row}}}));
  // Counted before the press, so the loads are measured from here: one at once, a second after the
  // 2 s advance. The resolving mark stays up between them and goes after the second, even though
  // the row is still open.
  const size_t before = sent("GET", "/support/tickets");
  press("support-resolve-S00005012");
  ASSERT_TRUE(until([&] { return sent("GET", "/support/tickets") == before + 1; }));
  ASSERT_TRUE(until([&] { return t.exists(Key("support-resolving-S00005012")); }));
  clock.advance(std::chrono::seconds(2));
  ASSERT_TRUE(until([&] { return sent("GET", "/support/tickets") == before + 2; }));
  ASSERT_TRUE(until([&] { return !t.exists(Key("support-resolving-S00005012")); }));
  // The list never shows the ticket as closed, so this checks that the page stops after its one
  // extra load instead of asking on and on.
  EXPECT_EQ(sent("GET", "/support/tickets"), before + 2);
}

TEST_F(SupportPageTest, TheTimerLoadsOnlyInTheForegroundAndResumeLoadsAtOnce) {
  openPage();
  ASSERT_TRUE(until([&] { return sent("GET", "/support/tickets") == 1u; }));
  clock.advance(std::chrono::seconds(30));
  ASSERT_TRUE(until([&] { return sent("GET", "/support/tickets") == 2u; }));
  appLifecycle().moveTo(LifecycleState::hidden);
  // At one load per 30 s, 90 s would bring three more loads if the timer still worked while
  // hidden. The wait below only gives the loop a turn in which such loads could go out.
  clock.advance(std::chrono::seconds(90));
  ASSERT_TRUE(until([&] { return t.exists(Key("support-refresh")); }));
  EXPECT_EQ(sent("GET", "/support/tickets"), 2u);
  appLifecycle().moveTo(LifecycleState::resumed);
  // The clock is not advanced after the resume, so the third load comes from the change of state
  // and not from the timer.
  ASSERT_TRUE(until([&] { return sent("GET", "/support/tickets") == 3u; }));
}

TEST_F(SupportPageTest, APageOpenedInTheBackgroundStillRefreshesOnItsTimer) {
  // Hidden is set before the page exists, so the page never sees a move into the background. That
  // move is what stops the loads in the test before; without it the timer keeps its 30 s pace.
  appLifecycle().moveTo(LifecycleState::hidden);
  openPage();
  ASSERT_TRUE(until([&] { return sent("GET", "/support/tickets") == 1u; }));
  clock.advance(std::chrono::seconds(30));
  ASSERT_TRUE(until([&] { return sent("GET", "/support/tickets") == 2u; }));
}

TEST_F(SupportPageTest, SigningOutShowsTheSignInBoxAndTheFallbacksStillOpen) {
  openPage(SupportCategory::billing);
  ASSERT_TRUE(until([&] { return t.exists(Key("support-send")); }));
  type("support-message", " card declined ");
  press("support-email");
  // The link is launched from queued work, so the test waits for the count before it reads the
  // entry.
  ASSERT_TRUE(until([&] { return platform.urls->launched.size() == 1u; }));
  const std::string mail = platform.urls->launched[0];
  // rfind with position 0 can match only at the very start, so this is a test for the prefix.
  ASSERT_EQ(mail.rfind("mailto:help@example.org?subject=", 0), 0u) << mail;
  // The 6 is the length of "&body=", so body starts at the first encoded character and runs to the
  // end of the link.
  const auto body = mail.substr(mail.find("&body=") + 6);
  EXPECT_EQ(supportPageTestUnescape(body).rfind("Billing: card declined\n\nQuelvoVPN", 0), 0u);
  // Encoded as a URI component: the brackets around the platform stay as they are.
  EXPECT_EQ(body.find("%28"), std::string::npos) << body;
  // The text ends with the closing bracket after the platform. A stricter encoder would end it
  // with %29 instead.
  EXPECT_EQ(body.back(), ')') << body;

  signOut();
  ASSERT_TRUE(until([&] { return shows("support_sign_in"); }));
  EXPECT_FALSE(t.exists(Key("support-send")));
  // Signing out removes the form but not the fallback links. The chat link carries its text in the
  // query, ending in the same unescaped bracket.
  press("support-telegram");
  ASSERT_TRUE(until([&] { return platform.urls->launched.size() == 2u; }));
  const std::string chat = platform.urls->launched[1];
  EXPECT_EQ(chat.rfind("https://t.me/example_bot?text=", 0), 0u);
  EXPECT_EQ(chat.back(), ')') << chat;
}

}  // namespace
}  // namespace quelvo::testing
