#pragma once
// The rows of the fixer's steps card and summary, derived from the local measurement and the
// server's check steps.
#include <optional>
#include <string>
#include <vector>

#include "features/autofix/autofix_network.h"
#include "models/autofix_records.h"

namespace quelvo {

struct AutofixLocalStep {
  std::string id;     // "tunnel" or "direct"
  std::string title;  // translated
  AutofixStepState state = AutofixStepState::pending;
};

struct AutofixChipInfo {
  std::string label;
  bool ok = false;
};

inline constexpr AutofixStepKey kAutofixStepKeys[] = {
    AutofixStepKey::node, AutofixStepKey::russia, AutofixStepKey::internet, AutofixStepKey::devices,
    AutofixStepKey::solution};

std::vector<AutofixLocalStep> _localSteps(const std::optional<AutofixNetworkFacts>& facts,
                                          bool running, bool settling);
std::string _stepTitle(AutofixStepKey key, const AutofixStep* step);
bool _russianCities(const AutofixStep* step);
std::string _probeLabel(const AutofixProbe& probe, bool cities, bool sites);
std::vector<AutofixChipInfo> autofixReachChips(const AutofixStep& step,
                                               const std::string& locationLabel);
AutofixStepState _worst(const std::vector<AutofixStepState>& states);
std::optional<AutofixStepState> _summaryLocal(const std::optional<AutofixNetworkFacts>& facts,
                                              const std::string& id, bool settling = false);
// The summary's state of a key: the server step's, skipped without one; the node joins the
// tunnel's local state.
AutofixStepState _summaryState(const std::optional<AutofixState>& state,
                               const std::optional<AutofixNetworkFacts>& facts, AutofixStepKey key);
// The server keys the card and the summary show: all, but a russia step without cities that
// was skipped.
std::vector<AutofixStepKey> autofixShownStepKeys(const std::optional<AutofixState>& state);
// The element key of a glyph state ("pending" ... "skipped").
std::string autofixStepStateName(AutofixStepState state);

}  // namespace quelvo
