// Relay rule targets: validation never fails badly, a valid result re-validates to itself, and a
// target is always the same as itself.
#include <string>

#include "fuzz_input.h"
#include "services/split_routing/relay_routing_rule_validator.h"

using namespace quelvo;
using V = RelayRoutingRuleValidator;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  const RelayRuleValidation v = V::validate(text);
  FUZZ_CHECK(v.isValid == v.errorKey.empty());
  FUZZ_CHECK(v.isValid == v.normalized.has_value());
  if (v.isValid) {
    const RelayRuleValidation again = V::validate(*v.normalized);
    FUZZ_CHECK(again.isValid && again.normalized == v.normalized);
    FUZZ_CHECK(V::sameTarget(*v.normalized, *v.normalized));
  }
  (void)V::canonicalCidr(text);
  (void)V::_stripBracketsAndPort(text);
  return 0;
}
