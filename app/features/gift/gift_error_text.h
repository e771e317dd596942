#pragma once
// The text a gift page shows for a failed gift or promo request.
#include <optional>
#include <string>

namespace quelvo {

// A gift code: "gift_err_" + code; a promo code: its own key; "gift_bad_response" or no message:
// "gift_err_generic"; else the message as it is.
std::string giftErrorText(const std::optional<std::string>& code,
                          const std::optional<std::string>& message);

// One of the promo refusals the gift pages show by their own key (the quote must be made again).
bool isGiftPromoErrorCode(const std::string& code);

// The same for a failed answer of the gift calls.
template <class R>
std::string giftErrorTextOf(const R& result) {
  std::optional<std::string> message;
  if (result.message()) message = result.message()->display();
  return giftErrorText(result.code(), message);
}

}  // namespace quelvo
