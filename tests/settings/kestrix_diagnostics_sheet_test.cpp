// The premium protocol's journal reader, the assistant's draft, and the diagnostics sheet opened
// from the settings hub with a journal and a stored mode fed through the seams.
#include "pages/settings/kestrix_diagnostics_sheet.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "pages/settings/settings_labels.h"
#include "pages/settings/vpn_settings_seams.h"
#include "services/assistant_draft.h"
#include "services/my_vpn/kestrix/kestrix_canary.h"
#include "settings_fixture.h"
#include "widgets/controls.h"
#include "widgets/settings/kestrix_journal_entry.h"

namespace quelvo::testing {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

TEST(KestrixJournalEntry, ReadsStampMessageAndTrailingItems) {
  struct Case {
    std::string line;
    std::optional<std::string> time;
    std::string message;
    Fields fields;
  };
  const std::vector<Case> cases{
      {"03-14 12:00:01.250 carrier ready, mode=u2 port=443",
       "03-14 12:00:01.250",
       "carrier ready",
       {{"mode", "u2"}, {"port", "443"}}},
      {"  03-14 12:00:01 started  ", "03-14 12:00:01", "started", {}},
      // A stamp must be followed by whitespace: alone it is the message.
      {"03-14 12:00:01", std::nullopt, "03-14 12:00:01", {}},
      {"03-14 12:00:01.", std::nullopt, "03-14 12:00:01.", {}},
      // Not every token after the first item is an item: the rest stays as it is.
      {"03-14 12:00:01 dial a=1   then", "03-14 12:00:01", "dial a=1   then", {}},
      // No message word before the first item.
      {"03-14 12:00:01 mode=u2 port=443", "03-14 12:00:01", "mode=u2 port=443", {}},
      {"reset reason=", std::nullopt, "reset", {{"reason", ""}}},
      {"a,, k.v/x-y_z=1=2", std::nullopt, "a,", {{"k.v/x-y_z", "1=2"}}},
      {"lost   carrier,\tk=v", std::nullopt, "lost carrier", {{"k", "v"}}},
      {"no =value here x=1", std::nullopt, "no =value here", {{"x", "1"}}},
      {"", std::nullopt, "", {}},
      {"1-14 12:00:01 short stamp", std::nullopt, "1-14 12:00:01 short stamp", {}},
  };
  for (const Case& c : cases) {
    const KestrixJournalEntry e = KestrixJournalEntry::parse(c.line);
    EXPECT_EQ(e.time, c.time) << c.line;
    EXPECT_EQ(e.message, c.message) << c.line;
    EXPECT_EQ(e.fields, c.fields) << c.line;
  }
}

TEST(KestrixDiagnosticsDraft, HoldsTheNewestWholeLinesWithinTheByteLimit) {
  std::vector<std::string> lines;
  for (int i = 0; i < 200; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    line.resize(100, 'x');
    lines.push_back(line);
  }
  const std::string intro = "intro";
  const std::string draft = kestrixDiagnosticsOskelDraft(lines, intro);
  // 5 + 75 * 101 = 7580; one more line would make 7681.
  std::string expected = intro;
  for (int i = 199; i >= 125; --i) expected += "\n" + lines[i];
  EXPECT_EQ(draft, expected);
  EXPECT_LE(draft.size(), kKestrixDraftByteLimit);

  // A line that does not fit ends the draft, even when older ones would.
  const std::string wide(kKestrixDraftByteLimit, 'w');
  EXPECT_EQ(kestrixDiagnosticsOskelDraft({"old", wide, "new"}, intro), "intro\nnew");
  // Bytes, not characters: 3798 two-byte letters are 7596 bytes.
  std::string umlauts;
  for (int i = 0; i < 3798; ++i) umlauts += "\xc3\xa4";
  EXPECT_TRUE(kestrixDiagnosticsOskelDraft({umlauts}, "intro") == "intro");      // 5 + 7597
  EXPECT_TRUE(kestrixDiagnosticsOskelDraft({umlauts}, "i") == "i\n" + umlauts);  // 1 + 7597
  EXPECT_EQ(kestrixDiagnosticsOskelDraft({}, "intro"), "intro");
}

// What the sheet's neighbours were fed and told.
struct Feed {
  std::vector<std::string> journal;
  std::string mode = "auto";
  bool clearFails = false;
  bool storeFails = false;
  std::vector<std::string> storedModes;
  int clears = 0;
  int journalReads = 0;
  std::vector<std::string> drafts;
  std::optional<Completer<std::vector<std::string>>> held;
};
Feed& feed() {
  static Feed f;
  return f;
}
Task<std::vector<std::string>> fedJournal() {
  ++feed().journalReads;
  if (feed().held) return feed().held->future();
  return readyTask(feed().journal);
}
Task<std::string> fedMode() { co_return feed().mode; }
Task<void> recordMode(std::string mode) {
  if (feed().storeFails) throw std::runtime_error("keyring refused");
  feed().storedModes.push_back(mode);
  co_return;
}
Task<void> recordClear() {
  ++feed().clears;
  if (feed().clearFails) throw std::runtime_error("engine gone");
  co_return;
}

const std::vector<std::string> kSampleJournal{
    "03-14 12:00:00.100 engine start, mode=auto",
    "03-14 12:00:01.250 carrier ready, protocol KESTRIX/2, port=443",
    "03-14 12:00:01.300 pool KESTRIX/2 443,8443",
};

class KestrixDiagnosticsSheetTest : public SettingsTest {
 protected:
  KestrixDiagnosticsSheetTest() {
    feed() = Feed{};
    VpnSettingsSeams::resetForTest();
    AssistantDraftSeams::resetForTest();
    auto& s = vpnSettingsSeams();
    s.kestrixDiagnostics.replace(fedJournal);
    s.setKestrixDiagnosticMode.replace(recordMode);
    s.clearKestrixDiagnostics.replace(recordClear);
    assistantDraftSeams().openWithDraft.replace(
        [](std::string d) { feed().drafts.push_back(std::move(d)); });
    settingsSeams().kestrixDiagnosticMode.replace(fedMode);
  }
  ~KestrixDiagnosticsSheetTest() override {
    tester.pumpWidget(SizedBox(0, 0));
    VpnSettingsSeams::resetForTest();
    AssistantDraftSeams::resetForTest();
    feed() = Feed{};
  }
  void openSheet() {
    openHub();
    tester.tap(Key("settings-row-kestrix-diagnostic"));
    ASSERT_TRUE(until([&] { return shows("kestrix-diagnostics-sheet"); }));
    settle();
  }
  // The glyph on the copy button.
  uint32_t copyGlyph() {
    uint32_t glyph = 0;
    std::function<void(Element&)> walk = [&](Element& x) {
      if (auto* i = x.widget().as<IconWidget>()) glyph = i->icon.codepoint;
      x.visitChildren(walk);
    };
    if (Element* e = tester.find(Key("kestrix-diagnostics-copy"))) walk(*e);
    return glyph;
  }
  bool radioOn(const std::string& mode) {
    Element* e = tester.find(Key("kestrix-mode-" + mode));
    EXPECT_NE(e, nullptr);
    bool on = false;
    std::function<void(Element&)> walk = [&](Element& x) {
      if (auto* r = x.widget().as<RadioWidget>()) on = r->o.selected;
      x.visitChildren(walk);
    };
    if (e) walk(*e);
    return on;
  }
};

TEST_F(KestrixDiagnosticsSheetTest, AnEmptyJournalCopiesItsEmptyTextAndOffersNothingElse) {
  feed().mode = "u1";
  openSheet();
  ASSERT_TRUE(shows("kestrix-diagnostics-sheet"));
  EXPECT_TRUE(shows("kestrix-diagnostics-empty"));
  EXPECT_FALSE(shows("kestrix-diagnostics-status"));
  EXPECT_FALSE(tester.isEnabled(Key("kestrix-diagnostics-oskel")));
  EXPECT_FALSE(tester.isEnabled(Key("kestrix-diagnostics-clear")));
  EXPECT_TRUE(radioOn("u1"));
  EXPECT_FALSE(radioOn("auto"));

  tester.tap(Key("kestrix-diagnostics-copy"));
  ASSERT_TRUE(until([&] { return platform.clipboard->text.has_value(); }));
  EXPECT_EQ(platform.clipboard->text, std::optional<std::string>(tr("kestrix_diagnostic_empty")));

  // The chosen mode stores nothing; another one moves the mark at once and is stored.
  tester.tap(Key("kestrix-mode-u1"));
  drain();  // the mode already chosen must store nothing, however long we wait
  EXPECT_TRUE(feed().storedModes.empty());
  tester.tap(Key("kestrix-mode-u2"));
  ASSERT_TRUE(until([&] { return !feed().storedModes.empty() && radioOn("u2"); }));
  EXPECT_TRUE(radioOn("u2"));
  EXPECT_EQ(feed().storedModes, std::vector<std::string>{"u2"});

  // Closing lets the hub read the stored mode again.
  feed().mode = "u2";
  tester.tap(Key("kestrix-diagnostics-close"));
  settle();
  ASSERT_TRUE(until([&] {
    return !shows("kestrix-diagnostics-sheet") && tester.findText(settingsKestrixModeLabel("u2"));
  }));
  EXPECT_FALSE(shows("kestrix-diagnostics-sheet"));
  EXPECT_TRUE(tester.findText(settingsKestrixModeLabel("u2")));
}

TEST_F(KestrixDiagnosticsSheetTest, AModeTheKeyringRefusesGoesBackAndSaysSo) {
  feed().mode = "u1";
  feed().storeFails = true;
  openSheet();
  tester.tap(Key("kestrix-mode-u2"));
  ASSERT_TRUE(until([&] { return shows("kestrix-mode-error"); }));
  EXPECT_EQ(tester.textOf(Key("kestrix-mode-error")), tr("kestrix_mode_not_saved"));
  EXPECT_TRUE(radioOn("u1"));
  EXPECT_FALSE(radioOn("u2"));

  feed().storeFails = false;
  tester.tap(Key("kestrix-mode-u2"));
  ASSERT_TRUE(until([&] { return !feed().storedModes.empty(); }));
  EXPECT_FALSE(shows("kestrix-mode-error"));
  EXPECT_TRUE(radioOn("u2"));
}

// Without a login keyring every keyring call fails: the store itself ends quietly, so the mode is
// read back and a choice that was not kept is refused, and the sheet says so.
TEST_F(KestrixDiagnosticsSheetTest, WithoutAKeyringTheStoredModeIsRefusedAndTheSheetSaysSo) {
  VpnSettingsSeams::resetForTest();
  vpnSettingsSeams().kestrixDiagnostics.replace(fedJournal);
  const auto store = [this](std::string mode) {
    Task<void> storing = vpnSettingsSeams().setKestrixDiagnosticMode(std::move(mode));
    EXPECT_TRUE(until([&] { return storing.done(); }));
    try {
      storing.get();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  EXPECT_TRUE(store("u2"));
  EXPECT_EQ(platform.keyring->entries[kKestrixDiagnosticModeKey], "u2");

  platform.keyring->failNext = 1000;
  for (const char* mode : {"u1", "u2"}) EXPECT_FALSE(store(mode)) << mode;
  // Auto is what an unreadable keyring already gives.
  EXPECT_TRUE(store("auto"));

  feed().mode = "auto";
  openSheet();
  tester.tap(Key("kestrix-mode-u1"));
  ASSERT_TRUE(until([&] { return shows("kestrix-mode-error"); }));
  EXPECT_EQ(tester.textOf(Key("kestrix-mode-error")), tr("kestrix_mode_not_saved"));
  EXPECT_TRUE(radioOn("auto"));
  platform.keyring->failNext = 0;
}

TEST_F(KestrixDiagnosticsSheetTest, AJournalShowsNewestFirstWithItsStatusAndCopiesAsShown) {
  feed().journal = kSampleJournal;
  openSheet();
  ASSERT_TRUE(shows("kestrix-diagnostics-status"));
  EXPECT_EQ(tester.textOf(Key("kestrix-diagnostics-protocol")),
            trArgs("kestrix_diagnostic_protocol", {"KESTRIX/2"}));
  EXPECT_EQ(tester.textOf(Key("kestrix-diagnostics-pool")), "KESTRIX/2 443,8443");
  EXPECT_TRUE(tester.isEnabled(Key("kestrix-diagnostics-oskel")));
  EXPECT_TRUE(tester.findText("03-14 12:00:01.250  carrier ready, protocol KESTRIX/2"));
  EXPECT_TRUE(tester.find(byText("port 443")));

  tester.tap(Key("kestrix-diagnostics-copy"));
  ASSERT_TRUE(until([&] { return platform.clipboard->text.has_value(); }));
  EXPECT_EQ(platform.clipboard->text,
            std::optional<std::string>(kSampleJournal[2] + "\n" + kSampleJournal[1] + "\n" +
                                       kSampleJournal[0]));
  EXPECT_EQ(copyGlyph(), Icons::check.codepoint);
  clock.advance(kKestrixCopiedMarkFor - std::chrono::milliseconds(10));
  tester.pump();
  EXPECT_EQ(copyGlyph(), Icons::check.codepoint);
  clock.advance(std::chrono::milliseconds(20));
  tester.pump();
  EXPECT_EQ(copyGlyph(), Icons::contentCopy.codepoint);
}

TEST_F(KestrixDiagnosticsSheetTest, ClearEmptiesTheLinesEvenWhenTheSourceFails) {
  feed().journal = kSampleJournal;
  feed().clearFails = true;
  openSheet();
  tester.tap(Key("kestrix-diagnostics-clear"));
  ASSERT_TRUE(until([&] { return feed().clears == 1 && shows("kestrix-diagnostics-empty"); }));
  EXPECT_EQ(feed().clears, 1);
  EXPECT_TRUE(shows("kestrix-diagnostics-empty"));
  EXPECT_FALSE(shows("kestrix-diagnostics-status"));
  EXPECT_FALSE(tester.isEnabled(Key("kestrix-diagnostics-clear")));
}

TEST_F(KestrixDiagnosticsSheetTest, TheAssistantGetsTheDraftAfterTheSheetCloses) {
  feed().journal = kSampleJournal;
  openSheet();
  tester.tap(Key("kestrix-diagnostics-oskel"));
  settle();
  EXPECT_FALSE(shows("kestrix-diagnostics-sheet"));
  EXPECT_EQ(feed().drafts, std::vector<std::string>{kestrixDiagnosticsOskelDraft(
                               kSampleJournal, tr("kestrix_diagnostic_oskel_intro"))});
}

TEST_F(KestrixDiagnosticsSheetTest, DoesNotOpenWhenTheHubIsGoneByTheTimeTheJournalIsRead) {
  feed().held.emplace();
  openHub();
  tester.tap(Key("settings-row-kestrix-diagnostic"));
  ASSERT_TRUE(until([&] { return feed().journalReads == 1; }));
  tester.tap(Key("settings-back"));
  settle();
  EXPECT_FALSE(shows("settings-page"));
  feed().held->complete(kSampleJournal);
  drain();  // a late journal must open no sheet, however long we wait
  settle();
  EXPECT_FALSE(shows("kestrix-diagnostics-sheet"));
  EXPECT_EQ(topRoute(), "/");
}

TEST_F(KestrixDiagnosticsSheetTest, StaysWithinTheScreenAndScrollsALongJournal) {
  std::vector<std::string> many;
  for (int i = 0; i < 120; ++i) many.push_back("03-14 12:00:01 line " + std::to_string(i) + " k=v");
  feed().journal = many;
  tester.setSize({480, 900});
  openSheet();
  const Rect sheet = tester.rectOf(Key("kestrix-diagnostics-sheet"));
  EXPECT_LE(sheet.height, 900 * 0.92 + 0.5);
  EXPECT_LE(sheet.width, 560);
  EXPECT_NEAR(sheet.y + sheet.height, 900, 0.5);
  EXPECT_TRUE(tester.isEnabled(Key("kestrix-diagnostics-copy")));
  const Rect copy = tester.rectOf(Key("kestrix-diagnostics-copy"));
  EXPECT_LE(copy.y + copy.height, 900);
}

}  // namespace
}  // namespace quelvo::testing
