#pragma once
// What the customer is shown when a store purchase fails: nothing for a cancellation, else one of
// a few translated texts chosen by the error's code.
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

class PlatformException;

struct PurchaseErrorResult {
  bool showError = false;
  std::optional<std::string> message;
  static PurchaseErrorResult show(std::string message) { return {true, std::move(message)}; }
  static PurchaseErrorResult silent() { return {}; }
};

class PurchaseErrorHandler {
 public:
  // A platform exception by its code and message, a text error by its words, anything else (the
  // store's own error object included) as a failure to buy.
  static PurchaseErrorResult handleError(const std::exception_ptr& error);
  static PurchaseErrorResult handleError(std::string_view text);
  static PurchaseErrorResult _handleStringError(std::string_view text);
  static PurchaseErrorResult _handlePlatformException(const PlatformException& exception);
};

}  // namespace quelvo
