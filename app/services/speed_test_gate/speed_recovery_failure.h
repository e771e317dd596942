#pragma once
// A refusal of a speed-test lease operation, with its failure code ("release_pending", "busy",
// "rate_limited", "account_changed", "unavailable", ...).
#include <string>

#include "utils/coded_error.h"

namespace quelvo {

class SpeedRecoveryFailure : public CodedError {
 public:
  explicit SpeedRecoveryFailure(std::string code)
      : CodedError("speed lease refused", std::move(code)) {}
};

}  // namespace quelvo
