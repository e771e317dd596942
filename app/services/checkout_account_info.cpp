/*
 * Reads the account information under a time limit and turns a timeout, an exception, an
 * unsuccessful answer and an empty one into the same empty result.
 */
#include "services/checkout_account_info.h"

#include <exception>

#include "services/my_api/account_info_api.h"

namespace quelvo {

Task<std::optional<AccountInfo>> checkoutAccountInfo(Duration wait, Logger log,
                                                     std::string reader) {
  try {
    AccountInfoArgs args;
    args.forCheckout = true;
    auto reading = withTimeout(AccountInfoApi::getAccountInfo(std::move(args)), wait);
    const auto result = co_await reading;
    if (!result) {
      log.info("account information for {} timed out", reader);
      co_return std::nullopt;
    }
    // Unlike a timeout or an exception, this case leaves no log line here.
    if (!result->isSuccess() || !result->value()) co_return std::nullopt;
    co_return *result->value();
  } catch (const std::exception& e) {
    log.info("account information for {} failed: {}", reader, e.what());
  }
  co_return std::nullopt;
}

}  // namespace quelvo
