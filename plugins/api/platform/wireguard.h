#pragma once
// The WireGuard helper: its native side answers only a version query.
#include <optional>
#include <string>

namespace quelvo {

class WireGuard {
 public:
  static constexpr const char* kServiceName = "wireguard";
  virtual ~WireGuard() = default;
  // The version of the kernel's WireGuard module, nothing when it is not loaded.
  virtual std::optional<std::string> version() = 0;
};

}  // namespace quelvo
