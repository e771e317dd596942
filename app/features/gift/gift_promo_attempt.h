#pragma once
// The App Store promo attempt of a gift: its own draft per account owner, so that applying the
// same code and offer again with unchanged details sends the same idempotency key.
#include <functional>
#include <optional>
#include <string>

#include "features/gift/gift_store_intents.h"
#include "foundation/task.h"

namespace quelvo {

class Prefs;

class GiftPromoAttempt {
 public:
  // The stored key when the draft holds this payload's digest and a text key, else one from
  // makeKey; written back. None when the draft cannot be written.
  static Task<std::optional<std::string>> key(Prefs& prefs, std::string draftKey,
                                              std::string payload,
                                              std::function<std::string()> makeKey);
  // "gift_apple_promo_draft_" and the SHA-256 of the owner.
  static std::string draftKey(const std::string& owner);
  // The intent still waits for its store payment.
  static bool redeemable(const GiftAppleIntent& intent) {
    return intent.status == "pending_payment" && !intent.isSettled();
  }
};

}  // namespace quelvo
