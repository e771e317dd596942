#pragma once
// The target a user types for a relay rule: a domain (a leading "*" label allowed), one IP address
// or an address prefix. Checks it, gives the one normalised form that is stored and sent, and tells
// whether two targets name the same thing. Pure: no state beyond the compiled patterns, no I/O, no
// throws.
#include <optional>
#include <string>
#include <string_view>

#include "models/relay_routing_rule.h"

namespace quelvo {

struct RelayRuleValidation {
  bool isValid = false;
  std::optional<RelayRuleTargetType> targetType;  // domain or ip; none when not valid
  std::optional<std::string> normalized;          // none when not valid
  std::string errorKey;                           // empty when valid

  bool operator==(const RelayRuleValidation&) const = default;
};

class RelayRoutingRuleValidator {
 public:
  static RelayRuleValidation validate(std::string_view input);
  // "a.b.c.d/n" or "x::/n" of an address target; none for anything else.
  static std::optional<std::string> canonicalCidr(std::string_view target);
  static bool sameTarget(std::string_view a, std::string_view b);

  // The network address of the prefix, in its standard text form; none for unreadable text.
  static std::optional<std::string> _maskAddress(std::string_view address, int prefix);
  // Without the brackets around an IPv6 address and without a trailing port.
  static std::string _stripBracketsAndPort(std::string_view text);
};

}  // namespace quelvo
