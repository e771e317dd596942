#pragma once
// Where a round-trip time was measured from: the device's network fingerprint, whether traffic
// runs through a tunnel, and the user's own country. Its context tags fresh rows so that a
// best-location run only reuses rows measured from the same network.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/task.h"
#include "models/vpn_package_model.h"

namespace quelvo {

class LocationProbe;

constexpr auto kTunnelInterfaceLimit = std::chrono::seconds(1);

struct RttVantage {
  std::string fingerprint;
  bool tunnel = true;
  std::optional<std::string> country;

  // An empty fingerprint inside a tunnel: never yields a context.
  static RttVantage unknown() { return RttVantage{}; }

  using Reader = Task<RttVantage> (*)(std::optional<std::string> country);
  // Replaceable; _defaultRead by default.
  static Reader& reader();
  static Task<RttVantage> read(std::optional<std::string> country);
  static Task<RttVantage> _defaultRead(std::optional<std::string> country);
  static Task<RttVantage> _readDevice(std::optional<std::string> country);
  static Task<bool> _tunnelInterface();
  // True when an interface name looks like another VPN's.
  static bool isTunnelInterfaceName(std::string_view name);

  static std::optional<std::string> countryOf(const std::vector<VpnCountry>& countries);
  std::optional<std::string> contextFor(const LocationProbe* probe) const;
  static std::string _digest(std::string_view text);

  std::string toString() const;
  bool operator==(const RttVantage&) const = default;
};

}  // namespace quelvo
