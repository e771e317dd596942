// The inbox's visual pieces headless: cards, chips, the mark-all button and the inline error
// text's impression.
#include <glib.h>
#include <gtest/gtest.h>

#include "pages/inbox_filters.h"
#include "services/my_api/my_api.h"
#include "testing/widget_tester.h"
#include "widgets/announcements/inbox_card.h"
#include "widgets/announcements/inbox_icons.h"
#include "widgets/basic.h"
#include "widgets/inbox_mark_all_button.h"
#include "widgets/notice_impression.h"
#include "widgets/notice_origin.h"
#include "widgets/text.h"
#include "widgets/texts/error_notice_text.h"
#include "widgets/ui_events.h"

namespace quelvo {
namespace {

// Collects UI events for as long as it lives. The hook holds a pointer to this object, so it must
// not be copied or moved, and since there is one hook, two collectors must not overlap.
struct InboxWidgetsEvents {
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
  InboxWidgetsEvents() {
    ui_events::setHookForTest([this](const std::string& n, const nlohmann::ordered_json& p) {
      events.emplace_back(n, p);
    });
  }
  // Takes the hook away before events goes, or a later event would write into a dead object.
  ~InboxWidgetsEvents() { ui_events::setHookForTest(nullptr); }
  size_t shown() const {
    size_t n = 0;
    for (auto& e : events) n += e.first == "ui_notice_shown";
    return n;
  }
};

// Builds a token whose payload names the account; the last part is a fixed word and no real
// signature. The id goes into the JSON unescaped, so it has to be plain text.
std::string inboxWidgetsJwt(const std::string& clientId) {
  std::string payload = "{\"client_id\":\"" + clientId + "\"}";
  gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(payload.data()), payload.size());
  std::string s(b);
  g_free(b);
  // Turns base64 into the URL form tokens use: + becomes -, / becomes _, and the padding is cut.
  // For "A" the payload has 17 bytes, which gives 24 characters with one = at the end, so 23
  // remain.
  for (char& c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!s.empty() && s.back() == '=') s.pop_back();
  return "eyJhbGciOiJub25lIn0." + s + ".sig";
}

InboxEntry inboxWidgetsAnnouncement(bool read) {
  Announcement a;
  a.id = 7;
  a.title = "Title";
  a.body = "**Bold** _news_\nsecond line";
  a.published = std::chrono::system_clock::time_point(std::chrono::hours(1));
  if (read) a.readAt = a.published;
  return InboxEntry::announcement(a);
}

TEST(InboxCardPieces, PreviewDropsMarkdownMarksAndTheTimeReadsInEnglish) {
  EXPECT_EQ(inboxCardPreview("**Bold** _news_\nsecond line"), "Bold news second line");
  // Text made only of marks and a line break leaves an empty preview, not stray spaces.
  EXPECT_EQ(inboxCardPreview("# ** `` __\n"), "");
  // The zone is passed in, so the expected text does not depend on where the test runs.
  const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1772719620));
  EXPECT_EQ(inboxCardWhen(at, "en", "UTC"), "Mar 5, 14:07");  // 2026-03-05T14:07:00Z
}

TEST(InboxCardPieces, AnUnreadCardShowsItsDotAndABusyOneIgnoresTaps) {
  WidgetTester t;
  int taps = 0, hides = 0;
  // Both counters are captured by reference, so the cards of the two pumps count into the same
  // numbers.
  const auto card = [&](bool read, bool busy, bool hiddenMode) {
    return Column({InboxCard({.entry = inboxWidgetsAnnouncement(read),
                              .onTap = [&] { ++taps; },
                              .onHide = [&] { ++hides; },
                              .busy = busy,
                              .hiddenMode = hiddenMode})});
  };
  t.pumpWidget(card(false, false, false));
  EXPECT_TRUE(t.exists(byText("Bold news second line")));
  t.tap(byKey(Key("inbox-hide-announcement:7")));
  EXPECT_EQ(hides, 1);
  // taps must be exactly 1 after this, which also proves that the hide button did not pass its tap
  // on to the card.
  t.tap(byText("Title"));
  EXPECT_EQ(taps, 1);

  // The same entry, now read, busy and hidden. The count stays at 1 because a busy card swallows
  // the tap.
  t.pumpWidget(card(true, true, true));
  ASSERT_TRUE(t.exists(byKey(Key("inbox-restore-announcement:7"))));
  t.tap(byText("Title"));
  EXPECT_EQ(taps, 1);
}

TEST(InboxIcons, AReminderShowsTheIconOfTheServerCategoryOfItsName) {
  struct Case {
    std::optional<IconData> announcement;
    std::optional<ReminderCategory> reminder;
    std::optional<std::string> server;
    IconData icon;
  };
  // The order of precedence is announcement icon, reminder category, server name. A renewal
  // reminder with the server name "checkout" keeps the lock, and the rocket beats both others.
  // Names are matched by exact case, so "Checkout" falls through to the default icon.
  const Case cases[] = {
      {std::nullopt, ReminderCategory::onboarding, std::nullopt, app_icons::flag},
      {std::nullopt, ReminderCategory::checkout, std::nullopt, app_icons::creditCard},
      {std::nullopt, ReminderCategory::renewal, std::nullopt, app_icons::vpnLock},
      {std::nullopt, ReminderCategory::reengagement, std::nullopt, app_icons::lightBulb},
      {std::nullopt, ReminderCategory::renewal, "checkout", app_icons::vpnLock},
      {std::nullopt, std::nullopt, "checkout", app_icons::creditCard},
      {std::nullopt, std::nullopt, "announcement", app_icons::megaphone},
      {std::nullopt, std::nullopt, "Checkout", app_icons::notificationsNone},
      {std::nullopt, std::nullopt, std::nullopt, app_icons::notificationsNone},
      {app_icons::rocket, ReminderCategory::checkout, "renewal", app_icons::rocket},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inboxEntryIcon(c.announcement, c.reminder, c.server).codepoint, c.icon.codepoint)
        << c.server.value_or("-") << " " << (c.reminder ? reminderCategoryName(*c.reminder) : "-");
  }
}

TEST(InboxChips, AllFiveShowAndOnlyPositiveCountsCarryABadge) {
  WidgetTester t;
  // Empty until a chip is tapped, so a missing callback cannot look like a choice.
  std::optional<InboxFilter> picked;
  t.pumpWidget(Column({InboxChipFilters(
      {.selected = InboxFilter::all,
       .count = [](InboxFilter f) { return f == InboxFilter::news ? int64_t(3) : int64_t(0); },
       .onSelect = [&](InboxFilter f) { picked = f; }})}));
  for (InboxFilter f : kInboxFilters) EXPECT_TRUE(t.exists(byKey(Key(inboxFilterKey(f)))));
  // The badge text is the count itself, so a chip with a zero badge would show up as "0".
  EXPECT_TRUE(t.exists(byText("3")));
  EXPECT_FALSE(t.exists(byText("0")));
  t.tap(byKey(Key(inboxFilterKey(InboxFilter::news))));
  EXPECT_EQ(picked, InboxFilter::news);
}

TEST(InboxMarkAll, TheButtonIsEnabledOnlyWithUnreadAndNotWorking) {
  struct Case {
    bool hasUnread, working, enabled;
    const char* label;
  } cases[] = {{false, false, false, "Mark all"},
               {true, false, true, "Mark all"},
               {true, true, false, "Marking"}};
  for (const auto& c : cases) {
    // A fresh tester for each row, so no state of the previous button carries over.
    WidgetTester t;
    int presses = 0;
    t.pumpWidget(Column({InboxMarkAllButton({.label = "Mark all",
                                             .workingLabel = "Marking",
                                             .hasUnread = c.hasUnread,
                                             .working = c.working,
                                             .onPressed = [&] { ++presses; }})}));
    ASSERT_TRUE(t.exists(byKey(Key(kInboxMarkAllKey))));
    EXPECT_TRUE(t.exists(byText(c.label)));
    EXPECT_EQ(t.isEnabled(byKey(Key(kInboxMarkAllKey))), c.enabled);
    // The button keeps a height of at least 48 in each state, the disabled ones included.
    EXPECT_GE(t.sizeOf(byKey(Key(kInboxMarkAllKey))).height, 48);
    // The tap is sent to disabled buttons too, where it must leave presses at 0.
    t.tap(byKey(Key(kInboxMarkAllKey)));
    EXPECT_EQ(presses, c.enabled ? 1 : 0);
  }
}

// The signed-in account is process-wide, so it is cleared on both sides of a test.
class InboxErrorTextTest : public ::testing::Test {
 protected:
  void SetUp() override { MyAPI::resetForTest(); }
  void TearDown() override { MyAPI::resetForTest(); }
  // The report waits for a recheck after the text appears. This moves the clock 16 ms, about one
  // frame, past that delay; a shorter pump would find no report in any case.
  void settle(WidgetTester& t) { t.pump(Duration(kNoticeRecheckMs + 16)); }
};

TEST_F(InboxErrorTextTest, ReportsOnlyForACurrentOriginAndNotWhenSilent) {
  MyAPI::_setAccessToken(inboxWidgetsJwt("A"));
  // Captured while account A is signed in, so it must follow the token. Every row below is judged
  // against this one origin.
  const NoticeOrigin origin = NoticeOrigin::capture();
  // isCurrent may be missing or give no answer, and both count as still current; only a plain
  // false holds the report back. The text itself shows in every row, and only the number of
  // reports differs.
  struct Case {
    const char* name;
    bool switchAccount;
    std::function<std::optional<bool>()> isCurrent;
    bool silent;
    size_t reports;
  } cases[] = {
      {"current", false, {}, false, 1},
      {"no answer", false, [] { return std::optional<bool>(); }, false, 1},
      {"the error went away", false, [] { return std::optional<bool>(false); }, false, 0},
      {"another account", true, {}, false, 0},
      {"silent", false, {}, true, 0},
  };
  for (auto& c : cases) {
    // Set for each row, because the row that switches to B would otherwise leave B signed in for
    // the silent one.
    MyAPI::_setAccessToken(inboxWidgetsJwt(c.switchAccount ? "B" : "A"));
    WidgetTester t;
    // Must exist before the widget is pumped, so that the hook is there when the notice reports.
    // Declared after the tester, it is also destroyed first.
    InboxWidgetsEvents log;
    t.pumpWidget(Column({ErrorNoticeText(
        {.text = "Failed", .origin = origin, .isCurrent = c.isCurrent, .silent = c.silent})}));
    settle(t);
    EXPECT_TRUE(t.exists(byText("Failed"))) << c.name;
    EXPECT_EQ(log.shown(), c.reports) << c.name;
  }

  // Inside a notice that reports itself, a silent text adds no report of its own.
  MyAPI::_setAccessToken(inboxWidgetsJwt("A"));
  WidgetTester t;
  InboxWidgetsEvents log;
  t.pumpWidget(Column({NoticeImpression(
      {.reason = "home_error",
       .child = ErrorNoticeText({.text = "Failed", .origin = origin, .silent = true})})}));
  settle(t);
  // ASSERT, because the next line reads the first event and needs one to exist.
  ASSERT_EQ(log.shown(), 1u);
  EXPECT_EQ(log.events[0].second["reason"], "home_error");
}

}  // namespace
}  // namespace quelvo
