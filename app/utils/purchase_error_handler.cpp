/*
 * Turns whatever a failed purchase threw into a result that is either silent or carries one
 * translated text. Both handleError overloads lead to two classifiers: one searches plain text for
 * cancellation words, the other looks at a platform exception's code and then at its message.
 * Cancellation is tested before the other categories, and whatever matches nothing ends in the
 * general failure-to-buy text.
 */
#include "utils/purchase_error_handler.h"

#include <algorithm>
#include <cctype>

#include "channels/method_result.h"
#include "foundation/log.h"
#include "localization/text_case.h"
#include "localization/translations.h"

namespace quelvo {

namespace {

std::string purchaseErrorLower(std::string_view text) {
  std::string out(text);
  out = lowerAscii(out);
  return out;
}

bool purchaseErrorHas(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

void purchaseErrorLog(const std::string& line) {
  logLine(LogLevel::debug, "[ERROR HANDLER] " + line);
}

}  // namespace

PurchaseErrorResult PurchaseErrorHandler::handleError(const std::exception_ptr& error) {
  try {
    // rethrow_exception requires a non-null pointer, so a null one skips it and ends in the
    // general text below.
    if (error) std::rethrow_exception(error);
  } catch (const PlatformException& e) {
    return _handlePlatformException(e);
  } catch (const std::string& text) {
    return _handleStringError(text);
  } catch (const char* text) {
    return _handleStringError(text);
  } catch (...) {
  }
  return PurchaseErrorResult::show(tr("failure_to_buy_please_try_again"));
}

PurchaseErrorResult PurchaseErrorHandler::handleError(std::string_view text) {
  return _handleStringError(text);
}

PurchaseErrorResult PurchaseErrorHandler::_handleStringError(std::string_view text) {
  const std::string lower = purchaseErrorLower(text);
  // One word found anywhere in the lower-cased text is enough: "Error: User Canceled" is silent
  // through "canceled".
  for (const char* word :
       {"cancelled", "canceled", "user cancelled", "storekit2_purchase_cancelled"}) {
    if (purchaseErrorHas(lower, word)) {
      purchaseErrorLog("Purchase cancelled by the user");
      return PurchaseErrorResult::silent();
    }
  }
  return PurchaseErrorResult::show(tr("failure_to_buy_please_try_again"));
}

PurchaseErrorResult PurchaseErrorHandler::_handlePlatformException(const PlatformException& e) {
  const std::string& code = e.code();
  const std::string& message = e.message();
  purchaseErrorLog("Platform exception code: " + code);
  purchaseErrorLog("Platform exception message: " + message);
  if (code == "storekit2_purchase_cancelled" || code == "purchase_cancelled" ||
      code == "user_cancelled")
    return PurchaseErrorResult::silent();
  const std::string lower = purchaseErrorLower(message);
  // A bare "cancelled" does not count here, unlike in _handleStringError: "order cancelled by
  // bank" goes on to the code tests.
  if (purchaseErrorHas(lower, "cancelled by the user") || purchaseErrorHas(lower, "user cancelled"))
    return PurchaseErrorResult::silent();
  // The first hit wins, so the order matters: a code "store_connection_lost" gives the network
  // text, not the store one.
  if (purchaseErrorHas(code, "network") || purchaseErrorHas(code, "connection"))
    return PurchaseErrorResult::show(tr("network_error_please_check_connection"));
  if (purchaseErrorHas(code, "payment") || purchaseErrorHas(code, "billing"))
    return PurchaseErrorResult::show(tr("payment_error_please_try_again"));
  if (purchaseErrorHas(code, "store")) {
    // Code "store_down" with message "busy" ends the text in " (store_down: busy)"; an empty
    // message leaves out the colon too.
    return PurchaseErrorResult::show(tr("store_error_please_try_again") + " (" + code +
                                     (message.empty() ? "" : ": " + message) + ")");
  }
  return PurchaseErrorResult::show(tr("failure_to_buy_please_try_again"));
}

}  // namespace quelvo
