/*
 * Keeps one published map from entry to unavailable exits and replaces it whole: report copies the
 * current map, edits the copy and swaps it in, so a map someone already holds does not change
 * under them. Header text becomes a sorted list without repeats first, which lets report detect a
 * change by plain comparison.
 */
#include "services/split_routing/split_exit_notice.h"

#include <algorithm>
#include <set>

#include "models/app_route_preset.h"
#include "models/lenient_text.h"

namespace quelvo {

ValueNotifier<SplitUnavailablePtr>& SplitExitNotice::unavailable() {
  // Created on first use and never deleted, so the reference stays valid until the process ends.
  static auto* notifier =
      new ValueNotifier<SplitUnavailablePtr>(std::make_shared<const SplitUnavailableMap>());
  return *notifier;
}

const SplitUnavailableMap& SplitExitNotice::current() { return *unavailable().value(); }

std::vector<std::string> SplitExitNotice::parseHeader(const std::optional<std::string>& value) {
  if (!value) return {};
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = value->find(',', start);
    // With no comma left, npos as the length takes the rest: "7,12" gives "7", then "12".
    parts.push_back(value->substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return _clean(parts);
}

std::vector<std::string> SplitExitNotice::_clean(const std::vector<std::string>& parts) {
  std::set<std::string> ids;
  for (const auto& part : parts) {
    std::string id = trimText(part);
    if (AppRoutePreset::isServiceId(id)) ids.insert(std::move(id));
  }
  return {ids.begin(), ids.end()};
}

void SplitExitNotice::report(const std::string& entryServiceId,
                             const std::vector<std::string>& exitIds) {
  const SplitUnavailableMap& now = current();
  const auto it = now.find(entryServiceId);
  // An absent entry counts as an empty list, so reporting no exits for it publishes nothing.
  const std::vector<std::string> before = it == now.end() ? std::vector<std::string>() : it->second;
  if (before == exitIds) return;
  auto next = std::make_shared<SplitUnavailableMap>(now);
  if (exitIds.empty()) {
    next->erase(entryServiceId);
  } else {
    (*next)[entryServiceId] = exitIds;
  }
  unavailable().setValue(std::move(next));
}

void SplitExitNotice::resetForTest() {
  unavailable().setValue(std::make_shared<const SplitUnavailableMap>());
}

}  // namespace quelvo
