/*
 * Reads the match answer into a ReferralDeferredMatch along two paths. A literal true under
 * "matched" with a non-blank code fills in code, promo and plan; everything else ends in
 * unmatchedBecause, with the reason if one was sent. The unsupported status is not set here.
 */
#include "models/referral_deferred_match.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "models/lenient_text.h"
#include "models/referral.h"

namespace quelvo {
namespace {

const nlohmann::json* deferredMember(const nlohmann::json& body, const char* name) {
  const auto it = body.find(name);
  return it == body.end() ? nullptr : &*it;
}

std::optional<std::string> deferredText(const nlohmann::json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  std::string text = trimText(referral_json::text(value));
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

ReferralDeferredMatch ReferralDeferredMatch::unmatchedBecause(std::optional<std::string> reason) {
  ReferralDeferredMatch out;
  out.reason = std::move(reason);
  return out;
}

ReferralDeferredMatch ReferralDeferredMatch::fromJson(const nlohmann::json& input) {
  const nlohmann::json& body = withinJsonDepth(input);
  if (!body.is_object()) return unmatchedBecause(std::nullopt);
  const nlohmann::json* matched = deferredMember(body, "matched");
  if (matched != nullptr && matched->is_boolean() && matched->get<bool>()) {
    ReferralDeferredMatch out;
    out.code = trimText(referral_json::text(deferredMember(body, "code")));
    // A match without a code is no match: it falls through to the last return, which still reads
    // the reason.
    if (!out.code.empty()) {
      out.status = ReferralDeferredStatus::matched;
      const nlohmann::json* promo = deferredMember(body, "promo");
      int64_t percent = 0;
      // The promo may be an object with code and percent or a bare text, which is then the code.
      // The bare form leaves percent at 0, so the range check below keeps promoPercent empty.
      if (promo != nullptr && promo->is_object()) {
        out.promoCode = deferredText(deferredMember(*promo, "code"));
        percent = referral_json::integer(deferredMember(*promo, "percent"));
      } else {
        out.promoCode = deferredText(promo);
      }
      if (percent >= 1 && percent <= 99) out.promoPercent = percent;
      out.plan = InvitePlan::fromLink(deferredMember(body, "plan"));
      return out;
    }
  }
  return unmatchedBecause(deferredText(deferredMember(body, "reason")));
}

}  // namespace quelvo
