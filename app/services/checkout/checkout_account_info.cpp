/*
 * Puts a time limit on the account information call and turns a timeout, a failure, an empty
 * answer or a standard exception into nullopt, so the awaiting checkout has one case to handle.
 */
#include "services/checkout/checkout_account_info.h"

#include <exception>
#include <utility>

#include "models/lenient_text.h"
#include "services/my_api/account_info_api.h"

namespace quelvo {

Task<std::optional<AccountInfo>> checkoutAccountInfo(Duration wait, Logger log,
                                                     std::string_view purpose) {
  try {
    AccountInfoArgs args;
    args.forCheckout = true;
    auto reading = withTimeout(AccountInfoApi::getAccountInfo(std::move(args)), wait);
    const auto result = co_await reading;
    // The outer optional is empty only on a timeout; the result inside can still be a failure or
    // lack a value.
    if (!result) {
      log.info("account information for {} timed out", purpose);
      co_return std::nullopt;
    }
    if (!result->isSuccess() || !result->value()) co_return std::nullopt;
    co_return *result->value();
  } catch (const std::exception& e) {
    log.info("account information for {} failed: {}", purpose, e.what());
  }
  co_return std::nullopt;
}

std::string checkoutCountryCode(std::string_view text) { return upperCodeText(text); }

}  // namespace quelvo
