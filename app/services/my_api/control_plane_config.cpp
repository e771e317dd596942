#include "services/my_api/control_plane_config.h"

#include <memory>

#include "utils/environment_value.h"
#include "utils/process_instance.h"

namespace quelvo {

namespace {

// Placeholders from the documentation ranges until the operator's addresses are configured.
constexpr const char* kBuiltInAddresses[kControlPlaneAddressCount] = {
    "192.0.2.10",    "192.0.2.11",   "192.0.2.12",   "198.51.100.10", "198.51.100.11",
    "198.51.100.12", "203.0.113.10", "203.0.113.11", "203.0.113.12",
};

bool isDottedIpv4(std::string_view text) {
  int parts = 0;
  size_t i = 0;
  while (true) {
    size_t digits = 0;
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      value = value * 10 + (text[i] - '0');
      ++digits;
      ++i;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    ++parts;
    if (i == text.size()) return parts == 4;
    if (text[i] != '.' || parts == 4) return false;
    ++i;
  }
}

std::string_view trimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

ControlPlaneConfig ControlPlaneConfig::builtIn() {
  ControlPlaneConfig config;
  for (const char* address : kBuiltInAddresses) config.addresses.emplace_back(address);
  return config;
}

std::optional<std::vector<std::string>> ControlPlaneConfig::parseAddressList(
    std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = trimBlanks(text.substr(start, end - start));
    if (!isDottedIpv4(item)) return std::nullopt;
    out.emplace_back(item);
    start = end + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

ControlPlaneConfig ControlPlaneConfig::fromEnvironment(
    const std::function<std::optional<std::string>(const char* name)>& getenv) {
  const std::optional<std::string> value =
      getenv ? getenv(kControlPlaneAddressesEnv)
             : nonEmptyEnvironmentValue(kControlPlaneAddressesEnv);
  ControlPlaneConfig config = builtIn();
  if (value) {
    if (auto parsed = parseAddressList(*value)) config.addresses = std::move(*parsed);
  }
  return config;
}

const ControlPlaneConfig& ControlPlaneConfig::current() {
  return environmentInstance<ControlPlaneConfig>();
}

void ControlPlaneConfig::setCurrentForTest(ControlPlaneConfig config) {
  setProcessInstance(std::move(config));
}

void ControlPlaneConfig::resetForTest() { processSlot<ControlPlaneConfig>().reset(); }

}  // namespace quelvo
