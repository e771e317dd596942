#pragma once
// The ad-block DNS choice: one boolean preference. Only the settings page reads it; no tunnel is
// reconfigured when it changes.
#include "foundation/task.h"

namespace quelvo {

inline constexpr const char* kAdBlockDnsKey = "adblock_dns_enabled";

class AdBlockDnsSettings {
 public:
  // The stored value; false when none is stored or on any error.
  static Task<bool> isEnabled();
  // True when the value reached the disk. A write that did not is undone in memory too (the
  // store would otherwise keep retrying the refused value), so the previous choice stays.
  static Task<bool> setEnabled(bool value);
};

}  // namespace quelvo
