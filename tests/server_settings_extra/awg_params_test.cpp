// The masking parameters card: the preset chips follow the fields, the form is checked before
// anything is sent, and a saved set is read back until the backend reports it in force.
#include <gtest/gtest.h>

#include "extra_fixture.h"
#include "pages/settings/awg_params_page.h"
#include "pages/settings/awg_params_section.h"
#include "widgets/controls.h"

namespace quelvo::testing {
namespace {

using Params = Script<QuelvoAWGParams>;

// Takes the set by value, so a preset passed in stays untouched. An empty `active` means that the
// backend does not say whether the set is in force.
QuelvoAWGParams withFlags(QuelvoAWGParams p, bool applying, std::optional<bool> active) {
  p.quelvoAwgApplying = applying;
  p.quelvoAwgActive = active;
  return p;
}

// Picked by position, so it depends on the order of awgPresets(); the tests pair it with the chip
// "quelvo-awg-preset-medium".
QuelvoAWGParams medium() { return awgPresets()[1].params; }

// Echoes the sent set as still applying and not active. A save alone therefore never confirms
// anything; the answers queued in `reads` decide how the wait ends.
Task<DataOrFailure<QuelvoAWGParams>> scriptedSave(Params* s, QuelvoAWGParams sent) {
  ++s->writes;
  co_return DataOrFailure<QuelvoAWGParams>::data(withFlags(sent, true, false));
}

class AwgParamsTest : public ExtraTest {
 protected:
  // The callbacks hold pointers to the fixture's scripts. Reconnects are counted on `reads`, so
  // the tests look for them there and not on `writes`.
  void open() {
    cardRoute = MyNavigator::pushToRightRaw(
        *home, kQuelvoAWGParamsPageRoute,
        MakeQuelvoAWGParamsPage(
            {.serviceId = "7",
             .reader = [r = &reads](std::string) { return scriptedRead(r); },
             .writer = [w = &writes](std::string, QuelvoAWGParams p) { return scriptedSave(w, p); },
             .reconnect = [r = &reads](std::string) { return scriptedReconnect(r); }}));
    settle();
  }
  void type(const char* field, const std::string& text) {
    tester.enterText(Key(std::string("quelvo-awg-field-") + field), text);
    tester.pump();
  }
  // Runs the save and what follows it without a pause, which includes the first confirmation read.
  // The later reads are 3 s apart and need advance().
  void save() {
    tester.tap(Key("quelvo-awg-save-button"));
    tester.pump();
    clock.runUntilIdle();
    tester.pump();
  }
  // A chip that is not on the page counts as not selected.
  bool chipSelected(const char* id) {
    Element* e = tester.find(Key(std::string("quelvo-awg-preset-") + id));
    auto* w = e ? dynamic_cast<const ChipWidget*>(e->widget().get()) : nullptr;
    return w && w->o.selected;
  }
  std::string fieldText(const char* field) {
    return tester.textOf(Key(std::string("quelvo-awg-field-") + field));
  }
  // Empty when the line is not shown, so one comparison covers both its presence and its text.
  std::string message(const char* key) { return shows(key) ? textOf(key) : ""; }
  Params reads, writes;
};

TEST_F(AwgParamsTest, ThePresetChipFollowsTyping) {
  reads.answer(QuelvoAWGParams());
  open();
  EXPECT_TRUE(chipSelected("default"));
  EXPECT_FALSE(chipSelected("medium"));
  type("jc", "6");
  EXPECT_FALSE(chipSelected("default"));
  // Typing the old value back selects the preset again, so the chip comes from comparing the
  // fields with the presets and not from the last chip tapped.
  type("jc", "5");
  EXPECT_TRUE(chipSelected("default"));
  tester.tap(Key("quelvo-awg-preset-hard"));
  tester.pump();
  EXPECT_TRUE(chipSelected("hard"));
  EXPECT_EQ(fieldText("h4"), "4000");
  EXPECT_EQ(writes.writes, 0);
}

TEST_F(AwgParamsTest, AFormTheRulesRefuseIsNeverSent) {
  reads.answer(QuelvoAWGParams());
  open();
  struct Case {
    std::vector<std::pair<const char*, std::string>> typed;
    std::string shown;
  };
  // An empty field and a number too large for 64 bits give the same message as any invalid number.
  // The last case changes two fields, because that rule looks at s1 and s2 together.
  const Case cases[] = {
      {{{"jmax", ""}}, tr("quelvo_awg_error_invalid_number")},
      {{{"h1", "99999999999999999999"}}, tr("quelvo_awg_error_invalid_number")},
      {{{"jc", "13"}}, tr("quelvo_awg_error_jc_out_of_range")},
      {{{"s1", "12"}, {"s2", "68"}}, tr("quelvo_awg_error_header_prefix_ambiguous")},
  };
  for (const Case& c : cases) {
    // Puts all the fields back before each case, so the values typed for one case cannot cause the
    // message of the next.
    tester.tap(Key("quelvo-awg-preset-default"));
    tester.pump();
    for (const auto& [field, text] : c.typed) type(field, text);
    save();
    EXPECT_EQ(message("quelvo-awg-validation-error"), c.shown);
  }
  EXPECT_EQ(writes.writes, 0);
  // Choosing a preset clears the message.
  tester.tap(Key("quelvo-awg-preset-medium"));
  tester.pump();
  EXPECT_FALSE(shows("quelvo-awg-validation-error"));
}

TEST_F(AwgParamsTest, ASetAppliedAfterThreeReadsIsConfirmedOnTheFourthWithOneReconnect) {
  reads.answer(QuelvoAWGParams());
  open();
  // The script repeats its last answer, so the set from the first load would otherwise be the
  // answer to the first confirmation read.
  reads.replies.clear();
  for (int i = 0; i < 3; ++i) reads.answer(withFlags(medium(), true, false));
  // The numbers match and applying is over. With no word on whether the set is active, that is
  // enough to count as in force.
  reads.answer(withFlags(medium(), false, std::nullopt));
  tester.tap(Key("quelvo-awg-preset-medium"));
  tester.pump();
  save();
  EXPECT_EQ(writes.writes, 1);
  EXPECT_TRUE(shows("quelvo-awg-applying"));
  EXPECT_FALSE(tester.isEnabled(Key("quelvo-awg-field-jc")));
  EXPECT_FALSE(shows("quelvo-awg-save-button"));
  for (int i = 0; i < 3; ++i) advance(std::chrono::seconds(3));
  // One read for the load, one right after the save and one after each of the three pauses: 1 + 1
  // + 3 = 5.
  EXPECT_EQ(reads.reads, 1 + 4);
  EXPECT_TRUE(shows("quelvo-awg-applied"));
  EXPECT_EQ(fieldText("h2"), "20");
  EXPECT_EQ(reads.reconnects, 1);
  advance(std::chrono::seconds(30));
  // Half a minute without another read shows that the wait is really over.
  EXPECT_EQ(reads.reads, 5);
  // A preset keeps the applied line.
  tester.tap(Key("quelvo-awg-preset-default"));
  tester.pump();
  EXPECT_TRUE(shows("quelvo-awg-applied"));
}

TEST_F(AwgParamsTest, AnApplyThatEndsInactiveGivesUpAtOnce) {
  reads.answer(QuelvoAWGParams());
  open();
  reads.replies.clear();
  reads.answer(withFlags(QuelvoAWGParams(), true, false));
  // The new numbers are there, but applying has ended and the set is reported inactive. More reads
  // would not help, so the wait stops here instead of running to its limit.
  reads.answer(withFlags(medium(), false, false));
  tester.tap(Key("quelvo-awg-preset-medium"));
  tester.pump();
  save();
  advance(std::chrono::seconds(3));
  // The load, the read right after the save and the one after the first pause.
  EXPECT_EQ(reads.reads, 3);
  EXPECT_EQ(message("quelvo-awg-save-error"), tr("quelvo_awg_verify_timeout"));
  EXPECT_EQ(fieldText("h2"), "20");  // the typed values stay
  EXPECT_EQ(reads.reconnects, 0);
}

TEST_F(AwgParamsTest, StaleNumbersEndTheWaitAfterSixtyReads) {
  // Three minutes of fake time under the looping "applying" spinner: its frames, not what this
  // test reads, would cost thousands of builds at the normal pace.
  tester.view().setLoopFrameInterval(std::chrono::seconds(1));
  // The only answer, so it repeats: the reads keep bringing the default numbers and never match
  // the hard preset.
  reads.answer(QuelvoAWGParams());
  open();
  tester.tap(Key("quelvo-awg-preset-hard"));
  tester.pump();
  save();
  // 58 pauses. With the load and the read right after the save that makes 60 reads, of which 59
  // belong to the wait, so one more is allowed before it gives up.
  for (int pause = 1; pause < 59; ++pause) advance(std::chrono::seconds(3));
  EXPECT_EQ(reads.reads, 60);
  EXPECT_FALSE(shows("quelvo-awg-save-error"));
  advance(std::chrono::seconds(3));
  EXPECT_EQ(reads.reads, 61);
  EXPECT_EQ(message("quelvo-awg-save-error"), tr("quelvo_awg_verify_timeout"));
  EXPECT_EQ(reads.reconnects, 0);
}

TEST_F(AwgParamsTest, ClosingThePageStopsTheWaitWithoutAReconnect) {
  reads.answer(QuelvoAWGParams());
  open();
  reads.replies.clear();
  reads.answer(withFlags(QuelvoAWGParams(), true, false));
  tester.tap(Key("quelvo-awg-preset-medium"));
  tester.pump();
  save();
  advance(std::chrono::seconds(3));
  const int before = reads.reads;
  tester.tap(Key("quelvo-awg-back"));
  settle();
  reads.replies.clear();
  // This answer would confirm the set and cause a reconnect if the wait were still running after
  // the page closed.
  reads.answer(withFlags(medium(), false, true));
  advance(std::chrono::seconds(30));
  // Leaves room for one read that was already under way or due when the page closed.
  EXPECT_LE(reads.reads, before + 1);
  EXPECT_EQ(reads.reconnects, 0);
}

TEST_F(AwgParamsTest, AFailedLoadOffersAReload) {
  reads.fail("Server busy");
  open();
  EXPECT_EQ(message("quelvo-awg-load-error"), "Server busy");
  EXPECT_FALSE(shows("quelvo-awg-save-button"));
  // The failure would repeat on the reload as well, so it has to be removed before the good answer
  // is queued.
  reads.replies.clear();
  reads.answer(QuelvoAWGParams());
  tester.tap(Key("quelvo-awg-retry"));
  // No time passes; this only lets the reload's continuations run and the page rebuild.
  advance(Duration(0));
  EXPECT_TRUE(shows("quelvo-awg-save-button"));
  EXPECT_EQ(fieldText("jc"), "5");
}

}  // namespace
}  // namespace quelvo::testing
