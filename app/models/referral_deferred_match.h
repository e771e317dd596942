#pragma once
// The backend's answer to the deferred referral match: whether a referral waits for this
// installation, with its code, promo and invite plan.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace quelvo {

enum class ReferralDeferredStatus { matched, unmatched, unsupported };

struct ReferralDeferredMatch {
  ReferralDeferredStatus status = ReferralDeferredStatus::unmatched;
  std::string code;  // trimmed; only when matched
  std::optional<std::string> promoCode;
  std::optional<int64_t> promoPercent;  // 1 to 99
  std::optional<std::string> plan;
  std::optional<std::string> reason;

  // Never fails: anything but {"matched": true, "code": <non-empty>} is unmatched.
  static ReferralDeferredMatch fromJson(const nlohmann::json& body);
  static ReferralDeferredMatch unmatchedBecause(std::optional<std::string> reason);
};

}  // namespace quelvo
