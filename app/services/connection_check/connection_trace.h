#pragma once
// The answer of a public trace endpoint: the address and country under which the device reaches
// the internet.
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

struct ConnectionTrace {
  std::string ip;  // never empty
  std::string country;

  // "key=value" lines; none without a non-empty "ip".
  static std::optional<ConnectionTrace> parse(std::string_view text);
};

}  // namespace quelvo
