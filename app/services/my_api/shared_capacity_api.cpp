// SharedCapacityApi: the shared VPN capacity calls and the reading of shared VPN refusals. None of
// them refreshes a token or records an error event: the capacity hint degrades to unknown.
#include "services/my_api/shared_capacity_api.h"

#include <array>
#include <string_view>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "localization/translations.h"
#include "services/my_api/commerce_call_support.h"

namespace quelvo {
namespace {

// Both members are views that own nothing. The rows below point at string literals, which live as
// long as the program.
struct Refusal {
  std::string_view code;
  std::string_view key;
};

// Several codes share one text key. The array size must equal the number of rows: a surplus row
// does not compile, and a missing one leaves an entry with an empty code, which sharedVpnFailure
// would match for a body without "error_code".
constexpr std::array<Refusal, 16> kSharedRefusals = {{
    {"shared_personal_unavailable", "shared_error_sold_out"},
    {"shared_store_unavailable", "shared_error_store"},
    {"shared_store_quote_unavailable", "shared_error_store"},
    {"shared_store_tariff_mismatch", "shared_error_store"},
    {"shared_location_mismatch", "shared_error_location"},
    {"shared_promo_unavailable", "shared_error_option"},
    {"shared_trial_unavailable", "shared_error_option"},
    {"shared_quantity_unavailable", "shared_error_option"},
    {"shared_quantity_locked", "shared_error_option"},
    {"shared_relay_unavailable", "shared_error_option"},
    {"shared_subscription_slot_unavailable", "shared_error_option"},
    {"shared_capacity_limited", "shared_error_capacity"},
    {"shared_capacity_preparing", "shared_error_capacity"},
    {"shared_guest_unavailable", "shared_error_guest"},
    {"shared_offer_expired", "shared_error_offer_expired"},
    {"shared_personal_operation_unsupported", "shared_error_operation"},
}};

// Reading and cancelling a request use the same address and differ only in the method.
std::string requestUrl(int64_t requestId) {
  return MyAPI::currentBase() + "/shared-vpn/capacity-requests/" + std::to_string(requestId);
}

// Every call of this class takes its arguments from here, which is what keeps retryAuth off for
// all of them.
CallerRequestArgs noRefresh(std::string method = "GET") {
  CallerRequestArgs args;
  args.method = std::move(method);
  args.retryAuth = false;
  return args;
}

// Callers tell failures apart by the optional code, as the text is the same for all.
DataOrFailure<SharedCapacityRequest> unexpected(std::optional<std::string> code = std::nullopt) {
  return DataOrFailure<SharedCapacityRequest>::expected(UserText::translated("unexpected_error"),
                                                        std::move(code));
}

}  // namespace

Task<std::optional<SharedCapacity>> SharedCapacityApi::sharedCapacity(std::string pricingId) {
  try {
    CallerRequestArgs args = noRefresh();
    args.queryParameters = {{"pricing_id", pricingId}};
    auto sent = MyAPI::_callerAccountRequest(MyAPI::currentBase() + "/shared-vpn/capacity",
                                             MyAPI::captureAccountRequestScope(), std::move(args));
    const HttpResponse response = co_await sent;
    // An answer without a data object is no error here; it falls through to the same empty result
    // as a failed request.
    if (const nlohmann::json* data = commerce::dataObject(response)) {
      co_return SharedCapacity::fromJson(RecordJson(*data));
    }
  } catch (...) {
    // catch (...) also takes a cancellation, which has to go on to the caller instead of being
    // reported as unknown capacity. Other errors end here.
    rethrowIfCancelled();
  }
  co_return std::nullopt;
}

Task<DataOrFailure<SharedCapacityRequest>> SharedCapacityApi::sharedCapacityRequest(
    int64_t requestId) {
  // Declared outside the try block so that the error can be examined after the handler has ended.
  std::exception_ptr error;
  try {
    auto sent = MyAPI::_callerAccountRequest(requestUrl(requestId),
                                             MyAPI::captureAccountRequestScope(), noRefresh());
    const HttpResponse response = co_await sent;
    if (const nlohmann::json* data = commerce::dataObject(response)) {
      co_return DataOrFailure<SharedCapacityRequest>::data(
          SharedCapacityRequest::fromJson(RecordJson(*data)));
    }
    co_return unexpected();
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  const HttpClientError* e = asHttpClientError(error);
  // Only a 404 carries the code "gone", so a caller can tell a request the backend does not find
  // from a passing failure. Errors that are not HTTP client errors leave `e` null and get no code.
  if (e != nullptr && e->status() == 404) co_return unexpected(std::string("gone"));
  co_return unexpected();
}

Task<bool> SharedCapacityApi::cancelSharedCapacityRequest(int64_t requestId) {
  try {
    auto sent = MyAPI::_callerAccountRequest(
        requestUrl(requestId), MyAPI::captureAccountRequestScope(), noRefresh("DELETE"));
    // The reply is discarded: a wait that ends without an exception is the whole proof of success,
    // and any error except a cancellation gives false.
    co_await sent;
    co_return true;
  } catch (...) {
    rethrowIfCancelled();
  }
  co_return false;
}

std::optional<SharedVpnRefusal> SharedCapacityApi::sharedVpnFailure(const nlohmann::json& body) {
  if (!body.is_object()) return std::nullopt;
  const nlohmann::json* value = jsonMember(body, "error_code");
  // A missing or null code becomes empty text and a code of another type its text form, so the
  // comparison below always has a string. Empty text equals no row as long as the table is full.
  const std::string code = value == nullptr || value->is_null() ? std::string()
                           : value->is_string()                 ? value->get<std::string>()
                                                                : jsonText(*value);
  for (const auto& refusal : kSharedRefusals) {
    // The whole code must match: "shared_capacity_limited" gives the "shared_error_capacity" text,
    // while "shared_capacity" alone gives nothing, which tells the caller that this is not a known
    // shared VPN refusal.
    if (refusal.code == code)
      return SharedVpnRefusal{code, UserText::translated(std::string(refusal.key))};
  }
  return std::nullopt;
}

}  // namespace quelvo
