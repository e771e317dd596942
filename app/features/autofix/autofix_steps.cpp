/*
 * Works out what the steps card and its summary show from two sources: the facts measured on the
 * device and the state sent by the server. Local facts become rows of their own, and server steps
 * get titles, chips and a filter for those not worth showing. For the summary, the local tunnel
 * row is merged into the server's node step and the worse state wins. The functions hold no state,
 * so the same input gives the same rows, apart from the language of the texts.
 */
#include "features/autofix/autofix_steps.h"

#include <algorithm>

#include "features/autofix/autofix_texts.h"
#include "localization/ascii_trim.h"
#include "localization/translations.h"
#include "models/wire_name_table.h"

namespace quelvo {

namespace {

const char* const kAutofixRussianCities[] = {
    "moscow", "spb", "kazan", "novosibirsk", "ekaterinburg", "yekaterinburg", "krasnodar"};
// A name listed here is looked up as "autofix_city_" plus the name, so adding one requires that
// translation too.
const char* const kAutofixTranslatedCities[] = {"moscow",      "spb",          "kazan",
                                                "novosibirsk", "ekaterinburg", "frankfurt"};
const std::pair<const char*, const char*> kAutofixSiteNames[] = {
    {"youtube", "YouTube"},   {"instagram", "Instagram"}, {"x", "X"},
    {"linkedin", "LinkedIn"}, {"telegram", "Telegram"},   {"facebook", "Facebook"},
    {"whatsapp", "WhatsApp"}};

// Compares by content, since one side is a std::string, and is case-sensitive: "Moscow" would not
// match "moscow".
template <class Range>
bool autofixStepsListed(const Range& names, const std::string& name) {
  return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
}

bool autofixRussianCity(const std::string& name) {
  return autofixStepsListed(kAutofixRussianCities, name);
}

}  // namespace

std::vector<AutofixLocalStep> _localSteps(const std::optional<AutofixNetworkFacts>& facts,
                                          bool running, bool settling) {
  std::vector<AutofixLocalStep> out;
  // Before any facts arrive there is at most one row, the direct check shown as running. With
  // nothing running the list is empty.
  if (!facts) {
    if (running) out.push_back({"direct", tr("autofix_step_direct"), AutofixStepState::running});
    return out;
  }
  AutofixStepState tunnel, direct;
  // A stuck network overrides both measurements: the tunnel counts as failed and the direct check
  // as skipped, whatever values they hold.
  if (facts->stuck) {
    tunnel = AutofixStepState::fail;
    direct = AutofixStepState::skipped;
  } else {
    // The tunnel result has three cases: absent is skipped, true is ok, false is fail.
    tunnel = !facts->tunnel   ? AutofixStepState::skipped
             : *facts->tunnel ? AutofixStepState::ok
                              : AutofixStepState::fail;
    direct = facts->direct ? AutofixStepState::ok : AutofixStepState::fail;
  }
  // Without an earlier connection there is no tunnel row at all. While the node is settling a
  // failure is softened to a warning, and that includes one that comes from stuck.
  if (facts->wasConnected) {
    if (tunnel == AutofixStepState::fail && settling) tunnel = AutofixStepState::warn;
    out.push_back({"tunnel", tr("autofix_step_tunnel"), tunnel});
  }
  out.push_back({"direct", tr("autofix_step_direct"), direct});
  return out;
}

// One listed city is enough, even among others. The answer picks both the step's title and the
// form of its chips.
bool _russianCities(const AutofixStep* step) {
  if (!step) return false;
  return std::any_of(step->cities.begin(), step->cities.end(),
                     [](const AutofixProbe& p) { return autofixRussianCity(p.name); });
}

std::string _stepTitle(AutofixStepKey key, const AutofixStep* step) {
  switch (key) {
    case AutofixStepKey::node:
      return tr("autofix_step_node");
    case AutofixStepKey::russia:
      return tr(_russianCities(step) ? "autofix_step_russia" : "autofix_step_reach");
    case AutofixStepKey::internet:
      return tr("autofix_step_internet");
    case AutofixStepKey::devices:
      return tr("autofix_step_devices");
    case AutofixStepKey::solution:
      // Leaves the switch for the return below, which also gives a value outside the enum a title.
      break;
  }
  return tr("autofix_step_solution");
}

// Cities are tried first, then sites; with neither flag set the name is taken as a protocol. A
// city or site with no label of its own is tidied up instead: "new_york" becomes "New york", as
// only the first letter is raised.
std::string _probeLabel(const AutofixProbe& probe, bool cities, bool sites) {
  const std::string& name = probe.name;
  if (cities && autofixStepsListed(kAutofixTranslatedCities, name))
    return tr("autofix_city_" + name);
  if (sites) {
    for (const auto& [site, label] : kAutofixSiteNames) {
      if (name == site) return label;
    }
  }
  if (!cities && !sites) return autofixProtocolLabel(name);
  std::string out = name;
  std::replace(out.begin(), out.end(), '_', ' ');
  // The range check limits this to ASCII letters, so a digit or the first byte of a multi-byte
  // character is left as it is.
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
    out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

std::vector<AutofixChipInfo> autofixReachChips(const AutofixStep& step,
                                               const std::string& locationLabel) {
  std::vector<AutofixChipInfo> out;
  if (step.cities.empty()) return out;
  // Without a Russian city all probes fold into one chip named after the location, and it is ok
  // only if each probe is. Two good probes and one failed give a single failed chip. A blank
  // location falls back to "VPN".
  if (!_russianCities(&step)) {
    const std::string label = trimAscii(locationLabel, kLineBlanks);
    const bool ok = std::all_of(step.cities.begin(), step.cities.end(),
                                [](const AutofixProbe& p) { return p.ok; });
    out.push_back({label.empty() ? std::string("VPN") : label, ok});
    return out;
  }
  for (const auto& p : step.cities) out.push_back({_probeLabel(p, true, false), p.ok});
  return out;
}

// Fail outranks warn, and warn outranks running. Skipped needs all entries to be skipped, so ok
// with skipped gives ok. An empty list also gives skipped, because all_of is true for an empty
// range.
AutofixStepState _worst(const std::vector<AutofixStepState>& states) {
  const auto has = [&](AutofixStepState s) {
    return std::find(states.begin(), states.end(), s) != states.end();
  };
  if (has(AutofixStepState::fail)) return AutofixStepState::fail;
  if (has(AutofixStepState::warn)) return AutofixStepState::warn;
  if (has(AutofixStepState::running)) return AutofixStepState::running;
  if (std::all_of(states.begin(), states.end(),
                  [](AutofixStepState s) { return s == AutofixStepState::skipped; })) {
    return AutofixStepState::skipped;
  }
  return AutofixStepState::ok;
}

// Asks for the rows as if nothing were running, so missing facts give no state instead of a
// running one.
std::optional<AutofixStepState> _summaryLocal(const std::optional<AutofixNetworkFacts>& facts,
                                              const std::string& id, bool settling) {
  for (const auto& step : _localSteps(facts, false, settling)) {
    if (step.id == id) return step.state;
  }
  return std::nullopt;
}

AutofixStepState _summaryState(const std::optional<AutofixState>& state,
                               const std::optional<AutofixNetworkFacts>& facts,
                               AutofixStepKey key) {
  const AutofixStep* step = state ? state->step(key) : nullptr;
  const AutofixStepState server = step ? step->state : AutofixStepState::skipped;
  if (key != AutofixStepKey::node) return server;
  const bool settling = state && state->nodeSettling;
  // With the server's node ok and the tunnel failed, the result is fail, or warn while the node is
  // settling. With no tunnel row the server's state stands alone.
  if (auto tunnel = _summaryLocal(facts, "tunnel", settling)) return _worst({server, *tunnel});
  return server;
}

std::vector<AutofixStepKey> autofixShownStepKeys(const std::optional<AutofixState>& state) {
  std::vector<AutofixStepKey> out;
  for (auto key : kAutofixStepKeys) {
    // The russia step is hidden only when the server skipped it and it has no cities. Before a
    // state arrives, or when the step is missing from it, the key stays in the list.
    if (key == AutofixStepKey::russia && state) {
      const AutofixStep* step = state->step(key);
      if (step && step->cities.empty() && step->state == AutofixStepState::skipped) continue;
    }
    out.push_back(key);
  }
  return out;
}

// These names also end up in the widget keys of the apply progress rows, so renaming one changes
// those keys.
std::string autofixStepStateName(AutofixStepState state) {
  static constexpr MemberNames<6> kNames{"pending", "running", "ok", "warn", "fail", "skipped"};
  return std::string(memberName(kNames, state, "skipped"));
}

}  // namespace quelvo
