/*
 * Gives the screens one typed method per event, so event names and property keys stay in the .cpp.
 * An instance holds only a reference to the sink, which makes it cheap to create but means the
 * sink must outlive it.
 */
#pragma once
// What the screens of flows B and C report, into the trial's own event sink, and their texts
// under "nopay.a2c.".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "features/nopay/models/nopay_json.h"
#include "localization/translations.h"

namespace quelvo {

// A forward declaration is enough here, because the header only keeps a reference.
class NopayEventSink;

std::string npBcTr(std::string_view key, const TrNamedArgs& args = {});

class NopayBcEvents {
 public:
  explicit NopayBcEvents(NopayEventSink& sink) : sink_(sink) {}

  // Only the id is required; passing `compact` as false still reports it, unlike leaving it out.
  void screen(std::string id, std::optional<std::string> state = std::nullopt,
              std::optional<bool> compact = std::nullopt,
              std::optional<std::string> variant = std::nullopt);
  void quizShown(int64_t question);
  void quizAnswered(int64_t question, const std::string& answer, int64_t ms);
  void quizSkipped(int64_t atQuestion);
  void planChosen(bool pair, bool recommended);
  void entryInQuiz(const std::string& entryCountry, bool home, bool on);
  void ruDirectInQuiz(const std::string& directCountry, bool on);
  void countryChosen(const std::string& country,
                     const std::optional<std::string>& testExit = std::nullopt);
  void gateShown();
  void registerGate();
  void gateAction(std::string action);
  void authAttempt(std::string method);
  void endShown(std::string reason, bool unseen);
  void endAction(std::string action);
  void stage2Snackbar();

 private:
  // Takes the properties by value, so callers can move them through to the sink.
  void _log(const char* name, NopayJson props);
  NopayEventSink& sink_;
};

}  // namespace quelvo
