#pragma once
// Above the fixer's body: the header with the fixer's state, the thin progress bar, and the steps
// card (local measurements, then the server's checks) or, once folded, its one-line summary.
// They only read; every action goes back through the functions they are given.
#include <functional>
#include <optional>
#include <string>

#include "features/autofix/autofix_colors.h"
#include "features/autofix/autofix_controller.h"
#include "features/autofix/autofix_steps.h"
#include "widgets/element.h"

namespace quelvo {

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
