#pragma once
// Mark-all-read: its outcome, and the backend's receipt, which is checked whole before anything
// is reconciled (the client keeps none of its values).
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

enum class InboxMarkAllResult { success, failed, reconciliationFailed, superseded };

struct InboxReadAllReceipt {
  std::string readAt;
  int64_t announcementThroughId = 0;
  int64_t notificationThroughId = 0;
  int64_t announcementUnread = 0;
  int64_t notificationUnread = 0;

  // Nothing unless every field holds its rule.
  static std::optional<InboxReadAllReceipt> fromJson(const nlohmann::json& data);
  // A through-id: "0" or a decimal without a leading zero, at most 2^63 - 1.
  static std::optional<int64_t> _id(const nlohmann::json& value);
};

}  // namespace quelvo
