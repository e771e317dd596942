/*
 * Turns the code and message of a failed gift or promo request into display text. Two fixed lists
 * decide which codes have a translation of their own. The promo list also answers
 * isGiftPromoErrorCode, so adding a code there changes both the text shown and what callers treat
 * as a promo refusal.
 */
#include "features/gift/gift_error_text.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "localization/translations.h"

namespace quelvo {
namespace {

// Each entry is looked up with the prefix put in front: "gift_expired" becomes
// "gift_err_gift_expired". Keep the array size equal to the number of entries: spare places would
// be empty strings, and an empty code would then count as listed.
constexpr std::array<std::string_view, 19> kGiftErrorGiftCodes = {"gift_term_unsupported",
                                                                  "gift_method_unsupported",
                                                                  "gift_text_too_long",
                                                                  "gift_email_invalid",
                                                                  "gift_send_at_invalid",
                                                                  "gift_not_found",
                                                                  "gift_already_activated",
                                                                  "gift_expired",
                                                                  "gift_refunded",
                                                                  "gift_unpaid",
                                                                  "gift_location_unavailable",
                                                                  "gift_activation_pending",
                                                                  "gift_refund_not_yet",
                                                                  "gift_refund_activated",
                                                                  "gift_not_cancelable",
                                                                  "gift_not_payable",
                                                                  "gift_subscription_unavailable",
                                                                  "gift_recurring_cancel_failed",
                                                                  "gift_not_recurring"};

// These are translation keys as they stand, so "promo_expired" is both the code and the key.
constexpr std::array<std::string_view, 24> kGiftErrorPromoCodes = {
    "promo_store_shared_unsupported",
    "promo_not_found",
    "promo_first_purchase_only",
    "promo_returning_requires_purchase",
    "promo_returning_wait",
    "promo_personal_only",
    "promo_not_started",
    "promo_expired",
    "promo_app_update_required",
    "promo_activation_pending",
    "promo_relay_unavailable",
    "promo_inactive",
    "promo_account_ineligible",
    "promo_tariff_ineligible",
    "promo_limit_reached",
    "promo_already_used",
    "promo_checkout_pending",
    "promo_order_closed",
    "promo_quote_expired",
    "promo_terms_changed",
    "promo_price_changed",
    "promo_cart_changed",
    "promo_cart_unsupported",
    "promo_method_unsupported"};

template <size_t N>
bool giftErrorListed(const std::array<std::string_view, N>& list, const std::string& code) {
  // Compares whole strings with case, so a code that only begins like an entry is not listed.
  return std::find(list.begin(), list.end(), code) != list.end();
}

}  // namespace

std::string giftErrorText(const std::optional<std::string>& code,
                          const std::optional<std::string>& message) {
  // The lists come before the message, so a listed code shows its translation even when the
  // request also brought a message.
  if (code && giftErrorListed(kGiftErrorGiftCodes, *code)) return tr("gift_err_" + *code);
  if (code && giftErrorListed(kGiftErrorPromoCodes, *code)) return tr(*code);
  // "gift_bad_response" drops its message even if there is one. Any other unlisted code, or no
  // code at all, falls through to the message when that is not empty.
  if ((code && *code == "gift_bad_response") || !message || message->empty())
    return tr("gift_err_generic");
  return *message;
}

bool isGiftPromoErrorCode(const std::string& code) {
  return giftErrorListed(kGiftErrorPromoCodes, code);
}

}  // namespace quelvo
