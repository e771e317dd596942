#pragma once
// What the device's own network looks like to home: a physical interface holds an address, or
// none does; and the clock that reports one offline spell once.
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

enum class DeviceNetwork { online, noAddress };

// "online", "no_address".
std::string_view deviceNetworkText(DeviceNetwork kind);
// "DeviceNetwork.<member>".
std::string toString(DeviceNetwork kind);

struct DeviceNetworkReading {
  DeviceNetwork kind = DeviceNetwork::online;
  std::string fingerprint;
};

// None (the listing failed) or a fingerprint counts as online; the empty fingerprint as no address.
DeviceNetworkReading deviceNetworkOf(const std::optional<std::string>& fingerprint);

class OfflineSpareClock {
 public:
  struct Verdict {
    bool report = false;
    bool spare = false;
  };
  // No address spares the tunnel and reports once per spell; online ends the spell.
  Verdict judge(DeviceNetwork kind, const std::string& fingerprint);

 private:
  std::optional<DeviceNetwork> lastSpared_;
};

}  // namespace quelvo
