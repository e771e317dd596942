/*
 * Drives the reminder log through its stored JSON document and through the rows it publishes, and
 * checks that the two agree. Most tests place a document under the key of acc-1, restore it,
 * change it and then look at rows(), at the stored text or at both. They cover which rows are
 * accepted, how many are kept, whose document counts, and what is shown when a write is refused or
 * a restore is overtaken. Each test starts from a reset log with acc-1 signed in.
 */
#include "services/notifications/reminder_log.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "notifications_fixture.h"
#include "services/prefs/prefs_backend.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

// Has to match the account that SetUp signs in; a document placed under another owner's key would
// not be found by restore().
const char* const kLogKey = "reminder_log_v1.owner.acc-1";

// Writes land in memory but are never confirmed while `refuse` is set.
class SwitchablePrefs : public InMemoryPrefsBackend {
 public:
  bool refuse = false;
  Task<bool> setValue(std::string type, std::string key, PrefValue value) override {
    // The value is stored before refuse is looked at. A refused write therefore leaves the new
    // text in the backend, and a log that simply read it back would show a change nobody
    // confirmed.
    Task<bool> storing = InMemoryPrefsBackend::setValue(std::move(type), std::move(key), value);
    if (refuse) return readyTask(false);
    return storing;
  }
};

class ReminderLogTest : public NotificationsTest {
 protected:
  void SetUp() override {
    NotificationsTest::SetUp();
    ReminderLog::resetForTest();
    signIn("acc-1");
  }

  // `n` rows one hour apart, the newest an hour ago.
  std::string document(const std::string& owner, int n) {
    // Row i gets id 41000 + i and fires 1 + i hours ago, so index and title agree in the
    // newest-first list: row 99 fired 100 hours ago. The rows start unread and visible. The owner
    // inside the document is a parameter, so it can differ from the owner in the key.
    nlohmann::json items = nlohmann::json::array();
    const auto now = clock.wallNow();
    for (int i = 0; i < n; ++i) {
      items.push_back({{"id", 41000 + i},
                       {"category", "checkout"},
                       {"title", "Row " + std::to_string(i)},
                       {"body", "b"},
                       {"payload", "catalog"},
                       {"fires_at", isoUtc(now - std::chrono::hours(1 + i))},
                       {"read_at", nullptr},
                       {"hidden", false}});
    }
    return nlohmann::json{{"owner", owner}, {"items", items}}.dump();
  }
  nlohmann::json storedDocument() {
    // Goes through Prefs and not through the log, so it shows what was written and not what was
    // published.
    Prefs* prefs = await(Prefs::instance());
    return parseJsonBounded(prefs->getString(kLogKey).value_or(""));
  }
  // Gives the currently published rows; a test that needs them as they were before a change takes
  // a copy first.
  const LoggedReminders& rows() { return ReminderLog::items().value(); }
};

TEST_F(ReminderLogTest, RowsReadAsTheirRulesSay) {
  const auto fires = isoUtc(clock.wallNow() - 1h);
  // Six entries, of which two survive: a text id, a blank title, an unreadable time and a bare
  // string each cost the whole row. Damaged optional fields merely fall back: the unknown category
  // to renewal, the text "true" to not hidden, the unreadable read_at to unread, and a null or
  // absent payload to "home".
  const nlohmann::json items = {
      {{"id", "1"}, {"title", "text id"}, {"fires_at", fires}},
      {{"id", 2}, {"title", "  "}, {"fires_at", fires}},
      {{"id", 3}, {"title", "bad time"}, {"fires_at", "soon"}},
      {{"id", 4},
       {"title", " Kept "},
       {"fires_at", fires},
       {"category", "unknown"},
       {"hidden", "true"},
       {"read_at", "never"}},
      {{"id", 5}, {"title", "null payload"}, {"fires_at", fires}, {"payload", nullptr}},
      "not a row"};
  Prefs::resetForTest({{kLogKey, nlohmann::json{{"owner", "acc-1"}, {"items", items}}.dump()}});
  await(ReminderLog::restore());
  ASSERT_EQ(rows().size(), 2u);
  EXPECT_EQ(rows()[1].payload, "home");
  EXPECT_EQ(rows()[0].id, 4);
  EXPECT_EQ(rows()[0].title, "Kept");
  EXPECT_EQ(rows()[0].category, ReminderCategory::renewal);
  EXPECT_EQ(rows()[0].payload, "home");
  EXPECT_FALSE(rows()[0].hidden);
  EXPECT_FALSE(rows()[0].readAt);
  EXPECT_EQ(rows()[0].ownerTag, "acc-1");
  // Compares the exact text, so the key order counts; a default nlohmann::json object would sort
  // its keys and begin with body. The owner tag is not part of a row's JSON.
  EXPECT_EQ(
      rows()[0].toJson().dump(),
      R"({"id":4,"category":"renewal","title":"Kept","body":"","payload":"home","fires_at":")" +
          fires + R"(","read_at":null,"hidden":false})");
}

TEST_F(ReminderLogTest, MarkReadKeepsTheNewestHundredAndASnapshotKeepsEverything) {
  Prefs::resetForTest({{kLogKey, document("acc-1", 150)}});
  await(ReminderLog::restore());
  ASSERT_EQ(rows().size(), 150u) << "restore prunes nothing";
  await(ReminderLog::markRead(rows()[0]));
  // Of the 150 rows, 0 to 99 stay and the 50 oldest go, both from the published list and from the
  // stored text.
  ASSERT_EQ(rows().size(), 100u);
  EXPECT_TRUE(rows()[0].readAt.has_value());
  EXPECT_EQ(rows()[99].title, "Row 99");
  EXPECT_EQ(storedDocument()["items"].size(), 100u);

  // The store was cut to 100 rows above, so the full document has to be put back.
  Prefs::resetForTest({{kLogKey, document("acc-1", 150)}});
  await(ReminderLog::restore());
  const LoggedReminders snapshot = rows();
  EXPECT_TRUE(
      await(ReminderLog::markReadSnapshot(snapshot, clock.wallNow(), ReminderAccount::capture())));
  ASSERT_EQ(rows().size(), 150u);
  for (const auto& r : rows()) EXPECT_TRUE(r.readAt.has_value());

  // A row read for another owner refuses the whole snapshot.
  LoggedReminders foreign = snapshot;
  // One row out of 150 is enough.
  foreign[0].ownerTag = "acc-2";
  EXPECT_FALSE(
      await(ReminderLog::markReadSnapshot(foreign, clock.wallNow(), ReminderAccount::capture())));
}

TEST_F(ReminderLogTest, ARefusedWriteKeepsThePublishedRowsAndLaterReadsTheConfirmedText) {
  auto backend = std::make_shared<SwitchablePrefs>();
  PrefsBackend::install(backend);
  // Closes the open Prefs so that the next Prefs::instance() works on the backend just installed.
  Prefs::closeForTest();
  {
    Prefs* prefs = await(Prefs::instance());
    ASSERT_TRUE(await(prefs->setString(kLogKey, document("acc-1", 3))));
  }
  await(ReminderLog::restore());
  ASSERT_EQ(rows().size(), 3u);
  backend->refuse = true;
  await(ReminderLog::markRead(rows()[0]));
  EXPECT_FALSE(rows()[0].readAt) << "nothing unconfirmed is shown";
  await(ReminderLog::restore());
  ASSERT_EQ(rows().size(), 3u);
  EXPECT_FALSE(rows()[0].readAt) << "the restore reads the text from before the refused write";

  backend->refuse = false;
  await(ReminderLog::markRead(rows()[0]));
  EXPECT_TRUE(rows()[0].readAt);
  await(ReminderLog::restore());
  EXPECT_TRUE(rows()[0].readAt);
}

TEST_F(ReminderLogTest, ARestoreOvertakenByAMutationIsDropped) {
  Prefs::resetForTest({{kLogKey, document("acc-1", 2)}});
  await(ReminderLog::restore());
  // A copy, since marking replaces the published row.
  const LoggedReminder first = rows()[0];
  // Both are started before either is awaited. The restore's text has the row unread, so
  // publishing it late would undo the mark.
  auto restoring = ReminderLog::restore();
  auto marking = ReminderLog::markRead(first);
  await(restoring);
  await(marking);
  ASSERT_EQ(rows().size(), 2u);
  EXPECT_TRUE(rows()[0].readAt) << "the restore did not overwrite the newer list";
}

TEST_F(ReminderLogTest, AForeignDocumentReadsEmptyAndTheNextMutationOverwritesIt) {
  Prefs::resetForTest({{kLogKey, document("acc-2", 2)}});
  await(ReminderLog::restore());
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(await(ReminderLog::recordShown(41005, ReminderCategory::renewal, "Shown", "Body",
                                             "service_renewal:5", ReminderAccount::capture())));
  const auto doc = storedDocument();
  EXPECT_EQ(doc["owner"], "acc-1");
  // One row and not three: the rows of acc-2 are replaced, not merged.
  ASSERT_EQ(doc["items"].size(), 1u);
  EXPECT_EQ(doc["items"][0]["title"], "Shown");
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_TRUE(rows()[0].delivered(clock.wallNow()));
}

TEST_F(ReminderLogTest, HidingAndClearingFollowTheOwner) {
  Prefs::resetForTest({{kLogKey, document("acc-1", 2)}});
  await(ReminderLog::restore());
  EXPECT_TRUE(await(ReminderLog::setHidden(rows()[1], true)));
  EXPECT_TRUE(rows()[1].hidden);
  LoggedReminder gone = rows()[0];
  // The id still matches, so a row is looked up by more than its id.
  gone.title = "changed";
  EXPECT_FALSE(await(ReminderLog::setHidden(gone, true))) << "not published";

  signOut();
  EXPECT_TRUE(rows().empty()) << "an account change empties the list";
  // There is no owner now, so the stored document stays and can be restored after the next
  // sign-in.
  await(ReminderLog::clear());
  EXPECT_TRUE(await(Prefs::instance())->getString(kLogKey).has_value())
      << "signed out nothing is removed";
  signIn("acc-1");
  await(ReminderLog::restore());
  EXPECT_EQ(rows().size(), 2u);
  await(ReminderLog::clear());
  EXPECT_TRUE(rows().empty());
  EXPECT_FALSE(await(Prefs::instance())->getString(kLogKey).has_value());
}

}  // namespace
}  // namespace quelvo::testing
