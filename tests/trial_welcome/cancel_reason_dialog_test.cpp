// The cancel-reason dialog: its reasons, offers and answers, the request body of an answer, and
// the comment's 500-byte limit while typing, pasting and composing.
#include "widgets/dialogs/cancel_reason_dialog.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "localization/translations.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// Holds a page to open the dialog from and the task that will carry its answer. The route builders
// capture this, so a host must stay where it was constructed. Building the page during the
// constructor's pump sets the context, which is why open can dereference it.
struct CancelHost {
  WidgetTester t;
  BuildContext* page = nullptr;
  std::optional<Task<std::optional<CancelReasonChoice>>> answer;
  CancelHost() {
    t.setSize({400, 1400});  // every row and offer in view without scrolling
    t.pumpWidget(Navigator({.routes = {{"/",
                                        [this](BuildContext&, const RouteSettings&) {
                                          return Builder([this](BuildContext& c) {
                                            page = &c;
                                            return Text("page");
                                          });
                                        }}},
                            .root = true}));
  }
  // Shows the dialog and keeps its task without waiting for it; the task finishes only when the
  // dialog closes, which closeWith brings about. The offerCheck flag decides whether the
  // connection check may be offered.
  void open(bool offerCheck) {
    answer = showCancelReasonDialog(*page, "Your VPNs stop at the end of the period.",
                                    "recurring-cancel-confirm", "Cancel subscription",
                                    "Keep subscription", offerCheck, "Cancel?");
    t.pumpAndSettle();
  }
  // Runs the closing action, then expects the dialog gone and the task done. An unfinished task is
  // not read but gives nullopt, the same value as a dismissal, and the failed expectation tells
  // the two apart.
  std::optional<CancelReasonChoice> closeWith(const std::function<void()>& act,
                                              const char* name = "") {
    act();
    t.pumpAndSettle();
    EXPECT_FALSE(dialogShown(t)) << name;
    EXPECT_TRUE(answer->done()) << name;
    return answer->done() ? answer->get() : std::nullopt;
  }
};

TEST(CancelReasonDialog, OpensWithTheEightReasonsInOrderNoOfferAndADisabledConfirm) {
  CancelHost h;
  h.open(true);
  ASSERT_TRUE(dialogShown(h.t));
  // Starts below zero so a first row at the very top would still pass. Each later row must lie
  // strictly lower, which ties the order on screen to the order in kCancelReasons.
  double lastTop = -1;
  for (const char* value : kCancelReasons) {
    const Key key(std::string("cancel-reason-") + value);
    ASSERT_TRUE(h.t.exists(key)) << value;
    const double top = h.t.rectOf(key).top();
    EXPECT_GT(top, lastTop) << value;
    lastTop = top;
  }
  EXPECT_FALSE(h.t.exists(Key("cancel-retention-offer")));
  EXPECT_FALSE(h.t.isEnabled(Key("recurring-cancel-confirm")));
  // open passes the label as "Cancel subscription"; the button shows it in capitals.
  EXPECT_EQ(h.t.textOf(Key("recurring-cancel-confirm")), "CANCEL SUBSCRIPTION");
  EXPECT_EQ(h.t.sizeOf(Key("recurring-cancel-confirm")).height, 46);
  h.t.tap(Key("recurring-cancel-confirm"));  // nothing happens without a reason
  h.t.pumpAndSettle();
  EXPECT_TRUE(dialogShown(h.t));
}

TEST(CancelReasonDialog, TheRetentionOfferFollowsTheReasonAndTheFlag) {
  // The flag matters only for not_working here: with it the text speaks of no failures and the
  // check button appears, without it neither does. The slow row sets the flag too and still gets
  // no check button.
  struct Case {
    const char* reason;
    bool flag;
    const char* textKey;
    bool check;
  } cases[] = {
      {"not_working", true, "cancel_offer_not_working_no_failures", true},
      {"not_working", false, "cancel_offer_not_working", false},
      {"slow", true, "cancel_offer_slow", false},
  };
  for (const auto& c : cases) {
    // A fresh host for each row keeps the reason picked in one case out of the next.
    CancelHost h;
    h.open(c.flag);
    h.t.tap(Key(std::string("cancel-reason-") + c.reason));
    h.t.pumpAndSettle();
    ASSERT_TRUE(h.t.exists(Key("cancel-retention-offer"))) << c.reason;
    EXPECT_TRUE(h.t.exists(byText(tr(c.textKey)))) << c.reason << " " << c.flag;
    EXPECT_EQ(h.t.exists(Key("cancel-retention-check")), c.check) << c.reason << " " << c.flag;
    EXPECT_TRUE(h.t.exists(Key("cancel-retention-help")));
    EXPECT_TRUE(h.t.isEnabled(Key("recurring-cancel-confirm")));
  }
}

TEST(CancelReasonDialog, AnswersTheReasonTheTrimmedCommentAndTheOfferTaken) {
  // All three buttons close the dialog with the same reason and comment and differ only in the
  // flag they raise. Flags not named in a row keep their defaults, so the comparison also catches
  // one raised by mistake.
  struct Case {
    const char* name;
    const char* reason;
    const char* button;
    CancelReasonChoice choice;
  } cases[] = {
      {"confirm", "slow", "recurring-cancel-confirm", {.reason = "slow", .comment = "hello"}},
      {"help",
       "slow",
       "cancel-retention-help",
       {.reason = "slow", .comment = "hello", .wantsHelp = true}},
      {"check",
       "not_working",
       "cancel-retention-check",
       {.reason = "not_working", .comment = "hello", .wantsCheck = true}},
  };
  for (const auto& c : cases) {
    CancelHost h;
    h.open(true);
    h.t.tap(Key(std::string("cancel-reason-") + c.reason));
    h.t.pumpAndSettle();
    // Two spaces on each side, so the expected "hello" shows that the dialog trims the comment
    // before answering.
    h.t.enterText(Key("cancel-reason-comment"), "  hello  ");
    h.t.pumpAndSettle();
    const auto choice = h.closeWith([&] { h.t.tap(Key(c.button)); }, c.name);
    ASSERT_TRUE(choice) << c.name;
    EXPECT_EQ(*choice, c.choice) << c.name;
  }
  // The body builder trims on its own, without the dialog. The expected dump puts reason before
  // comment; nlohmann's default object sorts its keys and would give the reverse, so the body has
  // to keep insertion order.
  const auto body = cancelReasonBody(std::string("slow"), std::string("  hello  "));
  ASSERT_TRUE(body);
  EXPECT_EQ(body->dump(), R"({"reason":"slow","comment":"hello"})");
}

TEST(CancelReasonDialog, BarrierBackAndKeepAnswerNothing) {
  struct Case {
    const char* name;
    std::function<void(CancelHost&)> act;
  } cases[] = {
      {"barrier", [](CancelHost& h) { tapBarrier(h.t); }},
      {"back", [](CancelHost& h) { sendBack(h.t); }},
      {"keep", [](CancelHost& h) { h.t.tap(Key("cancel-reason-keep")); }},
  };
  for (const auto& c : cases) {
    CancelHost h;
    h.open(false);
    // A reason is picked first, so an empty answer comes from the way of leaving and not from
    // having nothing to report.
    h.t.tap(Key("cancel-reason-slow"));
    h.t.pumpAndSettle();
    EXPECT_EQ(h.closeWith([&] { c.act(h); }, c.name), std::nullopt) << c.name;
  }
}

TEST(CancelReasonDialog, TheCommentFieldKeepsAtMost500BytesAsItIsTyped) {
  const std::string full(500, 'a');
  CancelHost h;
  h.open(false);
  h.t.tap(Key("cancel-reason-other"));
  h.t.pumpAndSettle();
  // A paste beyond the limit into the empty field keeps the first 500 bytes.
  h.t.enterText(Key("cancel-reason-comment"), std::string(600, 'a'));
  h.t.pumpAndSettle();
  // One more letter in a full field changes nothing.
  h.t.typeText("b");
  h.t.pumpAndSettle();
  const auto choice = h.closeWith([&] { h.t.tap(Key("recurring-cancel-confirm")); });
  ASSERT_TRUE(choice);
  // The typed letter is a b among a's, so equality proves both the length and that the letter did
  // not replace anything.
  EXPECT_EQ(choice->comment, full);
}

TEST(CancelReasonDialog, TheLimitCutsWholeCharactersAndWaitsForAComposition) {
  const TextInputFormatter limit = utf8LengthLimit();
  // Builds an edit with the caret after the last byte. The end is measured before the text is
  // moved into the value, because the moved-from string no longer has a dependable size. Offsets
  // count bytes, not characters.
  const auto edit = [](std::string text, TextRange composing = {}) {
    const size_t end = text.size();
    return TextEditingValue{
        .text = std::move(text), .selection = {end, end}, .composing = composing};
  };
  EXPECT_TRUE(limit.seesComposing);
  const TextEditingValue empty = edit("");
  // 499 letters then a two-byte letter: cut before it, caret at the end.
  const TextEditingValue cut = limit.format(empty, edit(std::string(499, 'a') + "é"));
  // 499 + 2 makes 501 bytes. Keeping 500 would leave half of the last letter, so the result stops
  // at 499, one short of the limit.
  EXPECT_EQ(cut.text, std::string(499, 'a'));
  EXPECT_EQ(cut.selection, (TextSelection{499, 499}));
  EXPECT_TRUE(cut.composing.empty());
  // 500 letters pass whole; 600 pasted into an empty field are cut to 500.
  const TextEditingValue whole = edit(std::string(500, 'a'));
  EXPECT_EQ(limit.format(empty, whole), whole);
  const TextEditingValue pasted = limit.format(empty, edit(std::string(600, 'a')));
  EXPECT_EQ(pasted.text, std::string(500, 'a'));
  // The caret stood at 600 and is brought back to the new end, since a selection must not point
  // past the text.
  EXPECT_EQ(pasted.selection, (TextSelection{500, 500}));
  // A full field refuses what would not make it longer.
  EXPECT_EQ(limit.format(whole, edit(std::string(501, 'a'))), whole);
  // Composing passes uncut; its commit is then cut.
  const TextEditingValue composing = edit(std::string(500, 'a') + "日本", {500, 506});
  // Each of the two characters takes three bytes, hence the range 500 to 506. The value is six
  // bytes over the limit and still comes back unchanged, because cutting it would disturb the
  // input method in mid-composition.
  EXPECT_EQ(limit.format(whole, composing), composing);
  // The same text with no composing range counts as committed. Cutting it to 500 bytes removes
  // both characters and leaves the old value, caret included.
  EXPECT_EQ(limit.format(whole, edit(std::string(500, 'a') + "日本")), whole);
}

}  // namespace
}  // namespace quelvo
