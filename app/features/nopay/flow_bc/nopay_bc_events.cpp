/*
 * Turns what the flow B and C screens report into named events with JSON properties and hands them
 * to the trial's event sink. Every public method builds its properties and ends in `_log`, the one
 * place that touches the sink and absorbs what it throws. The calls are independent of one another
 * and keep no state between them. The quiz reuses general event names and marks its own reports
 * with place "quiz".
 */
#include "features/nopay/flow_bc/nopay_bc_events.h"

#include <exception>
#include <utility>

#include "features/nopay/events/nopay_events.h"
#include "features/nopay/ui/nopay_country_code.h"
#include "foundation/log.h"
#include "services/my_api/text_limits.h"

namespace quelvo {

namespace {

constexpr Logger kNopayBcEventsLog("nopay");
constexpr size_t kNopayAnswerChars = 24;

}  // namespace

// The key is relative to the shared prefix: "gate.title" is looked up as "nopay.a2c.gate.title".
std::string npBcTr(std::string_view key, const TrNamedArgs& args) {
  const std::string full = "nopay.a2c." + std::string(key);
  return args.empty() ? tr(full) : tr(full, args);
}

// Reporting is best effort: an exception from the sink ends here as a debug line, so a lost event
// cannot break the screen or flow that reported it.
void NopayBcEvents::_log(const char* name, NopayJson props) {
  try {
    sink_.log(name, std::move(props));
  } catch (const std::exception& e) {
    kNopayBcEventsLog.debug("trial event lost: {}", e.what());
  } catch (...) {
    kNopayBcEventsLog.debug("trial event lost");
  }
}

// Optional values that were not given are left out of the event, not sent as null.
void NopayBcEvents::screen(std::string id, std::optional<std::string> state,
                           std::optional<bool> compact, std::optional<std::string> variant) {
  NopayJson p = {{"screen", std::move(id)}};
  if (state) p["state"] = std::move(*state);
  if (compact) p["compact"] = *compact;
  if (variant) p["variant"] = std::move(*variant);
  _log("nopay_screen_shown", std::move(p));
}

void NopayBcEvents::quizShown(int64_t question) { _log("nopay_quiz_shown", {{"q", question}}); }

// The answer is cut to `kNopayAnswerChars`, so one of 30 characters is reported with 24; question
// and time go out unchanged.
void NopayBcEvents::quizAnswered(int64_t question, const std::string& answer, int64_t ms) {
  _log("nopay_quiz_answered",
       {{"q", question}, {"answer", cutToChars(answer, kNopayAnswerChars)}, {"ms", ms}});
}

void NopayBcEvents::quizSkipped(int64_t atQuestion) {
  _log("nopay_quiz_skipped", {{"at_q", atQuestion}});
}

void NopayBcEvents::planChosen(bool pair, bool recommended) {
  _log("nopay_plan_chosen", {{"mode", pair ? "pair" : "single"}, {"recommended", recommended}});
}

// A country that fails `npTwoCharCode` is dropped from the event, while `home` is still reported.
void NopayBcEvents::entryInQuiz(const std::string& entryCountry, bool home, bool on) {
  NopayJson p = {{"on", on}, {"ok", true}};
  if (npTwoCharCode(entryCountry)) p["entry_country"] = entryCountry;
  p["home"] = home;
  p["place"] = "quiz";
  _log("nopay_pair_toggled", std::move(p));
}

void NopayBcEvents::ruDirectInQuiz(const std::string& directCountry, bool on) {
  NopayJson p = {{"on", on}};
  if (npTwoCharCode(directCountry)) p["direct_country"] = directCountry;
  p["place"] = "quiz";
  _log("nopay_ru_direct_toggled", std::move(p));
}

// Both countries are checked separately, so the event can carry either, both or only the place.
void NopayBcEvents::countryChosen(const std::string& country,
                                  const std::optional<std::string>& testExit) {
  NopayJson p = NopayJson::object();
  if (npTwoCharCode(country)) p["country"] = country;
  if (testExit && npTwoCharCode(*testExit)) p["test_exit"] = *testExit;
  p["place"] = "quiz";
  _log("nopay_order_country_chosen", std::move(p));
}

void NopayBcEvents::gateShown() { _log("nopay_gate_shown", NopayJson::object()); }

void NopayBcEvents::registerGate() { _log("nopay_register_shown", {{"reason", "gate"}}); }

void NopayBcEvents::gateAction(std::string action) {
  _log("nopay_gate_action", {{"action", std::move(action)}});
}

void NopayBcEvents::authAttempt(std::string method) {
  _log("nopay_auth_attempt", {{"method", std::move(method)}});
}

void NopayBcEvents::endShown(std::string reason, bool unseen) {
  _log("nopay_end_shown", {{"reason", std::move(reason)}, {"unseen", unseen}});
}

void NopayBcEvents::endAction(std::string action) {
  _log("nopay_end_action", {{"action", std::move(action)}});
}

void NopayBcEvents::stage2Snackbar() { _log("nopay_snackbar_shown", {{"kind", "stage2"}}); }

}  // namespace quelvo
