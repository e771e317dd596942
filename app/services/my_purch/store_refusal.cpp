/*
 * Turns a store refusal into the purchase page's next step and turns store exceptions into short
 * telemetry texts. The lower-cased detail is searched for known phrases, and the gateway flag then
 * decides whether a match leads to the site or to a question for the server. The detail texts are
 * built separately, from whatever exception is being held.
 */
#include "services/my_purch/store_refusal.h"

#include <algorithm>
#include <cctype>
#include <typeinfo>

#include "channels/method_result.h"
#include "localization/app_languages.h"
#include "localization/ascii_trim.h"
#include "localization/text_case.h"
#include "services/my_api/site_endpoint.h"
#include "services/my_purch/my_purch.h"

namespace quelvo {

namespace {}  // namespace

bool StoreRefusal::storeSaysUnavailable() const {
  std::string lower = detail.value_or("");
  lower = lowerAscii(lower);
  for (const char* word :
       {"billingunavailable", "billing unavailable", "billing_unavailable", "itemunavailable",
        "serviceunavailable", "not available in your", "storekiterror", "unknown: storekit"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

// The gateway flag splits this from shouldOfferSite, so the two are never both true. A "canceled"
// refusal without a matching detail gives neither when the gateway is not allowed.
bool StoreRefusal::shouldAskServer(bool gatewayAllowed) const {
  return !gatewayAllowed && storeSaysUnavailable();
}

bool StoreRefusal::shouldOfferSite(bool gatewayAllowed) const {
  return gatewayAllowed && (storeSaysUnavailable() || kind == "canceled");
}

StoreRefusalOutcome resolveStoreRefusal(const StoreRefusal& refusal, bool gatewayAllowed) {
  return {refusal.shouldOfferSite(gatewayAllowed), gatewayAllowed,
          refusal.shouldAskServer(gatewayAllowed)};
}

std::string storeSignInUrl(std::string_view language) {
  return SiteEndpoint::url(websiteLocalePrefix(language) + "/sign-in");
}

std::optional<std::string> MyPurch::storeRefusalDetail(const std::optional<StoreError>& error) {
  if (!error) return std::nullopt;
  const std::string message = trimAscii(error->message, kLineBlanks);
  const std::string details = trimAscii(error->details, kLineBlanks);
  if (message.empty() && details.empty()) return std::nullopt;
  if (message.empty()) return details;
  if (details.empty()) return message;
  return message + ": " + details;
}

// A null pointer throws nothing and falls through to "unknown". For other standard exceptions only
// the dynamic type's name is returned, so their message text stays out of the result.
std::string MyPurch::errorDetail(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const StoreClientError& e) {
    return storeRefusalDetail(e.error()).value_or(e.error().code);
  } catch (const PlatformException& e) {
    return e.code();
  } catch (const std::exception& e) {
    return typeid(e).name();
  } catch (...) {
  }
  return "unknown";
}

}  // namespace quelvo
