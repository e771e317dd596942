// The B/C event logger: what each operation puts into the trial's sink.
#include "features/nopay/flow_bc/nopay_bc_events.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "features/nopay/events/nopay_events.h"

namespace quelvo::testing {
namespace {

// Keeps each event's name and properties in the order of the calls. With fail set it throws before
// storing anything, which stands for a sink that can't take events.
struct RecordingSink : NopayEventSink {
  std::vector<std::pair<std::string, NopayJson>> got;
  bool fail = false;
  void log(std::string name, NopayJson props) override {
    if (fail) throw std::runtime_error("sink down");
    got.emplace_back(std::move(name), std::move(props));
  }
};

TEST(NopayBcEventsTest, EventsAndTheirProperties) {
  RecordingSink sink;
  NopayBcEvents log(sink);
  log.screen("B1");
  // The third argument is skipped with nullopt, and the expected event has no property for it:
  // absent values are left out, not sent as null.
  log.screen("C8", "expired", std::nullopt, "bonus");
  // Answers are cut to 24 characters: 30 letters go in and 24 come out.
  log.quizAnswered(1, std::string(30, 'x'), 812);
  // 26 Cyrillic letters, two past the limit. A cut by bytes would keep just 12 of them.
  log.quizAnswered(2,
                   "\u0434\u0430\u0434\u0430\u0434\u0430\u0434\u0430\u0434\u0430\u0434\u0430"
                   "\u0434\u0430\u0434\u0430\u0434\u0430\u0434\u0430\u0434\u0430\u0434\u0430"
                   "\u0434\u0430",
                   5);
  // The arguments are country, home, on, while the event lists on before home. A country is sent
  // only as a two-letter code, so "RUS" and the empty text leave entry_country out and "RU" keeps
  // it. The toggle itself is logged in all three cases.
  log.entryInQuiz("RUS", true, false);
  log.entryInQuiz("", false, true);
  log.entryInQuiz("RU", true, true);
  log.ruDirectInQuiz("RU", true);
  log.countryChosen("DE");
  // The three-letter country is dropped here too, but the event still goes out with the test exit.
  log.countryChosen("DEU", "NL");
  log.planChosen(true, false);
  log.registerGate();
  log.stage2Snackbar();
  log.gateShown();

  // One entry for each call above, in the same order. The properties are compared whole, so an
  // extra key fails as surely as a missing one.
  const std::vector<std::pair<std::string, NopayJson>> want = {
      {"nopay_screen_shown", {{"screen", "B1"}}},
      {"nopay_screen_shown", {{"screen", "C8"}, {"state", "expired"}, {"variant", "bonus"}}},
      {"nopay_quiz_answered", {{"q", 1}, {"answer", std::string(24, 'x')}, {"ms", 812}}},
      // Characters, not bytes: 24 Cyrillic letters are 48 bytes.
      {"nopay_quiz_answered",
       {{"q", 2},
        {"answer",
         "\u0434\u0430\u0434\u0430\u0434\u0430\u0434\u0430\u0434\u0430\u0434\u0430"
         "\u0434\u0430\u0434\u0430\u0434\u0430\u0434\u0430\u0434\u0430\u0434\u0430"},
        {"ms", 5}}},
      {"nopay_pair_toggled", {{"on", false}, {"ok", true}, {"home", true}, {"place", "quiz"}}},
      {"nopay_pair_toggled", {{"on", true}, {"ok", true}, {"home", false}, {"place", "quiz"}}},
      {"nopay_pair_toggled",
       {{"on", true}, {"ok", true}, {"entry_country", "RU"}, {"home", true}, {"place", "quiz"}}},
      {"nopay_ru_direct_toggled", {{"on", true}, {"direct_country", "RU"}, {"place", "quiz"}}},
      {"nopay_order_country_chosen", {{"country", "DE"}, {"place", "quiz"}}},
      {"nopay_order_country_chosen", {{"test_exit", "NL"}, {"place", "quiz"}}},
      {"nopay_plan_chosen", {{"mode", "pair"}, {"recommended", false}}},
      {"nopay_register_shown", {{"reason", "gate"}}},
      {"nopay_snackbar_shown", {{"kind", "stage2"}}},
      {"nopay_gate_shown", NopayJson::object()},
  };
  // The sizes must match before the loop, which indexes both lists by the same i and would
  // otherwise read past the shorter one.
  ASSERT_EQ(sink.got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(sink.got[i].first, want[i].first) << i;
    EXPECT_EQ(sink.got[i].second, want[i].second) << i << ": " << sink.got[i].second.dump();
  }
}

TEST(NopayBcEventsTest, AFailingSinkLosesTheEventSilently) {
  RecordingSink sink;
  // The sink now throws on each call. The logger must hold the exception back, so that a lost
  // event can't break the screen that reported it.
  sink.fail = true;
  NopayBcEvents log(sink);
  EXPECT_NO_THROW(log.endShown("expired", true));
  EXPECT_NO_THROW(log.endAction("keep"));
}

TEST(NopayBcEventsTest, TextsComeFromTheFlowPrefix) {
  // The short key must give the same result as tr with the full key, which fixes the prefix
  // "nopay.a2c." without depending on a real translation.
  EXPECT_EQ(npBcTr("no_such_key_for_test"), tr("nopay.a2c.no_such_key_for_test"));
}

}  // namespace
}  // namespace quelvo::testing
