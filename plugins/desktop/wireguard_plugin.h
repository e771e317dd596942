#pragma once
#include <string>

#include "platform/wireguard.h"

namespace quelvo::desktop {

// Reads the kernel module's version file.
class KernelWireGuard : public WireGuard {
 public:
  explicit KernelWireGuard(std::string versionFile = "/sys/module/wireguard/version")
      : versionFile_(std::move(versionFile)) {}
  std::optional<std::string> version() override;

 private:
  std::string versionFile_;
};

}  // namespace quelvo::desktop
