#include "services/my_api/json_depth.h"

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace quelvo {

bool jsonNestedDeeperThan(const nlohmann::json& value, std::size_t limit) {
  std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    if (depth + 1 > limit) return true;
    for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

const nlohmann::json& withinReplyDepth(const nlohmann::json& value) {
  static const nlohmann::json kNull;
  return jsonNestedDeeperThan(value, kReplyMaxDepth) ? kNull : value;
}

}  // namespace quelvo
