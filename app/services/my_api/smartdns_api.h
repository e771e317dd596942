#pragma once
// The account's smart DNS binding.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

class SmartDnsApi {
 public:
  // POST "/smartdns/bind" without a body: the reply's "data" object (else the whole body); a
  // failure carries the translated text and the backend's code.
  static Task<DataOrFailure<nlohmann::json>> bindSmartDns();
  // The failure for a reply body: the outer, then the inner "code"/"error_code".
  static DataOrFailure<nlohmann::json> _mapSmartDnsError(const nlohmann::json& body);
};

}  // namespace quelvo
