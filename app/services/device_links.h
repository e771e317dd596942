#pragma once
// Device-link codes on the approving device: recognising a code in a link or in text, and the one
// pending code kept in the preferences for 300 s and announced to the application root (which
// opens the device link page with it).
#include <chrono>
#include <optional>
#include <string>

#include "foundation/notifier.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr auto kDeviceLinkPendingLife = std::chrono::milliseconds(300000);
inline constexpr const char* kDeviceLinkPendingCodeKey = "device_link_pending_code";
inline constexpr const char* kDeviceLinkPendingAtKey = "device_link_pending_at";
inline constexpr std::size_t kDeviceLinkTextLimit = 600;

class DeviceLinks {
 public:
  static DeviceLinks& instance();

  // The normalised code in a device link or bare text, or nothing.
  static std::optional<std::string> codeFromText(const std::optional<std::string>& text);
  // Blanks removed, upper case, a dash after four of eight characters; nothing unless a code.
  static std::optional<std::string> _valid(const std::optional<std::string>& text);

  // The pending code or nothing: the start-up's announcement of device links.
  ValueNotifier<std::optional<std::string>>& code();

  // True when the text held a code (now pending).
  Task<bool> consider(std::string text);
  Task<void> setPendingCode(std::string code);
  // The stored code while it is at most 300 s old; a stale one is removed.
  Task<std::optional<std::string>> pendingCode();
  Task<void> clearPendingCode();
};

// Puts the pending code, the pending-approvals check and the device link page into the start-up.
void installDeviceLinkStartupSeams();

}  // namespace quelvo
