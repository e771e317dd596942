/*
 * Chooses the service that a one-click VPN rule points to and puts that rule at the head of the
 * config. A service counts as foreign whenever _domestic is false, so an empty or unknown flag is
 * foreign too. Null entries in the list are passed over.
 */
#include "models/split_one_click_preset.h"

#include <algorithm>

#include "localization/ascii_trim.h"
#include "localization/text_case.h"

namespace quelvo {

bool _domestic(const ActiveService& service) {
  const std::string& flag = service.flag;
  return lowerAscii(trimAscii(flag, kLineBlanks)) == "ru";
}

std::optional<std::string> pickViaVpnPresetDestination(const ActiveServiceList& services) {
  ActiveServicePtr first;
  for (const auto& s : services) {
    if (!s) continue;
    if (!first) first = s;
    if (!_domestic(*s)) return s->id;
  }
  if (first) return first->id;
  return std::nullopt;
}

void applyViaVpnOneClickRule(LocationSplitConfig& config, const std::string& presetId,
                             const ActiveServiceList& owned) {
  auto find = [&](const std::string& id) -> ActiveServicePtr {
    for (const auto& s : owned) {
      if (s && s->id == id) return s;
    }
    return nullptr;
  };
  const ActiveServicePtr x = find(config.others);
  const ActiveServicePtr y = find(config.entryServiceId);
  std::string destination;
  if (x && !_domestic(*x)) {
    destination = x->id;
  } else if (y && !_domestic(*y)) {
    destination = y->id;
  } else if (auto picked = pickViaVpnPresetDestination(owned)) {
    destination = *picked;
  } else {
    // Reached only when owned holds no service at all, since the pick otherwise returns at least a
    // domestic one.
    destination = config.entryServiceId.empty() ? "direct" : config.entryServiceId;
  }
  auto& rules = config.rules;
  // Removing before inserting leaves the preset with exactly one rule, however often it is
  // applied.
  rules.erase(std::remove_if(rules.begin(), rules.end(),
                             [&](const TrafficRule& r) { return r.presetId == presetId; }),
              rules.end());
  rules.insert(rules.begin(), {presetId, destination});
}

}  // namespace quelvo
