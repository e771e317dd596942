/*
 * Builds the per-owner draft key and hands the key lookup itself to GiftStoreDrafts.
 */
#include "features/gift/gift_promo_attempt.h"

#include "foundation/sha256.h"

namespace quelvo {

Task<std::optional<std::string>> GiftPromoAttempt::key(Prefs& prefs, std::string draftKey,
                                                       std::string payload,
                                                       std::function<std::string()> makeKey) {
  return GiftStoreDrafts::idempotencyKey(prefs, std::move(draftKey), std::move(payload),
                                         std::move(makeKey));
}

// Hashing gives every owner a suffix of 64 hex digits and keeps the owner's text out of the
// preference name.
std::string GiftPromoAttempt::draftKey(const std::string& owner) {
  return std::string(GiftStoreDrafts::kApplePromo) + sha256Hex(owner);
}

}  // namespace quelvo
