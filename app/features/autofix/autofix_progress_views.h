#pragma once
// Above the fixer's body: the header with the fixer's state, the thin progress bar, and the steps
// card (local measurements, then the server's checks) or, once folded, its one-line summary.
// They only read; every action goes back through the functions they are given.
#include <functional>
#include <optional>
#include <string>

#include "features/autofix/autofix_controller.h"
#include "features/autofix/autofix_steps.h"
#include "widgets/element.h"

namespace quelvo {

// Meaning colours of the fixer.
inline constexpr Color kAutofixSuccess = Color::rgb(0x6FD39B);
inline constexpr Color kAutofixWarning = Color::rgb(0xF2C94C);
inline constexpr Color kAutofixAccent = Color::rgb(0x597CFF);
inline constexpr Color kAutofixFailure = Color::rgb(0xF06B6B);
inline constexpr Color kAutofixMuted = Color::rgb(0x8FA6D1);
inline constexpr Color kAutofixBody = Color::rgb(0xD7E2F5);
inline constexpr Color kAutofixDim = Color::rgb(0x55688F);

// The status line of the header for a phase; none when it shows none.
std::optional<std::string> autofixStatusKey(AutofixPhase phase, bool quiet);

Widget AutofixHeader(AutofixPhase phase, const std::string& locationLabel, bool quiet);
Widget AutofixProgressBar(double value);
Widget AutofixStepGlyph(AutofixStepState state, double size);

struct AutofixStepsCardOptions {
  const std::optional<AutofixState>* state = nullptr;
  bool checking = false;
  std::optional<AutofixNetworkFacts> facts;
  bool localRunning = false;
  std::string locationLabel;
  bool showServerSteps = true;
  std::function<void()> onHide;
};
Widget AutofixStepsCard(const AutofixStepsCardOptions& o);
// The card's state of a server key.
AutofixStepState autofixCardStateOf(const std::optional<AutofixState>& state, AutofixStepKey key,
                                    bool checking, bool localRunning);

Widget AutofixStepsSummary(const std::optional<AutofixState>& state,
                           const std::optional<AutofixNetworkFacts>& facts,
                           std::function<void()> onTap);

}  // namespace quelvo
