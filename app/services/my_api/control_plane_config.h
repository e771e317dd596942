#pragma once
// The addresses of the service's own control-plane servers, which a split tunnel always sends
// straight out. Configuration like the API hosts: built-in placeholders, replaced by
// "QUELVO_CONTROL_PLANE_ADDRESSES" (a comma-separated list of dotted IPv4 addresses).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo {

inline constexpr const char* kControlPlaneAddressesEnv = "QUELVO_CONTROL_PLANE_ADDRESSES";
inline constexpr size_t kControlPlaneAddressCount = 9;

struct ControlPlaneConfig {
  std::vector<std::string> addresses;

  static ControlPlaneConfig builtIn();
  // The built-in list unless the environment holds a readable one. `getenv` replaces the process
  // environment (tests).
  static ControlPlaneConfig fromEnvironment(
      const std::function<std::optional<std::string>(const char* name)>& getenv = {});
  // The addresses of a comma-separated list (blanks around each allowed), or none when any item
  // is not a dotted IPv4 address or the list is empty. Linear in the text.
  static std::optional<std::vector<std::string>> parseAddressList(std::string_view text);

  // fromEnvironment() on first use, or what a test set.
  static const ControlPlaneConfig& current();
  static void setCurrentForTest(ControlPlaneConfig config);
  static void resetForTest();
};

}  // namespace quelvo
