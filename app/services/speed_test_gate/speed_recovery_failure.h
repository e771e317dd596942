#pragma once
// A refusal of a speed-test lease operation, with its failure code ("release_pending", "busy",
// "rate_limited", "account_changed", "unavailable", ...).
#include <stdexcept>
#include <string>

namespace quelvo {

class SpeedRecoveryFailure : public std::runtime_error {
 public:
  explicit SpeedRecoveryFailure(std::string code)
      : std::runtime_error("speed lease refused: " + code), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

}  // namespace quelvo
