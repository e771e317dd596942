// The request path of every gift call: an account request that ends as superseded once its
// account or its caller goes, or a public one; every status is an answer, turned into data or a
// failure with the backend's code and details.
#include "services/my_api/gift_request_api.h"

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "localization/text_case.h"
#include "services/my_api/call_support.h"
#include "services/my_api/commerce_call_support.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/share_request.h"
#include "services/my_api/state_error.h"
#include "services/my_purch/store_checkout.h"

namespace quelvo {
namespace {

using GiftAnswer = DataOrFailure<nlohmann::json>;

// The method is compared without regard to ASCII case but the path must match exactly, so
// "/gifts/catalog?x=1" isn't treated as the catalogue.
bool giftRequestIsCatalog(const std::string& method, const std::string& path) {
  return upperAscii(method) == "GET" && path == "/gifts/catalog";
}

GiftAnswer giftSuperseded() {
  return GiftAnswer::expected(UserText::translated("promo_account_changed"), "account_superseded");
}

// Turns a non-2xx reply into a failure. For
// {"error_code":"used","message":"Taken","data":{"id":1}} the text is "Taken", the code "used" and
// the details {"id":1}. A body that isn't an object is replaced by an empty one, leaving only the
// text for the status.
GiftAnswer giftRefusal(const HttpResponse& response) {
  const nlohmann::json& raw = withinJsonDepth(response.data());
  const nlohmann::json body = raw.is_object() ? raw : nlohmann::json::object();
  std::optional<std::string> code = commerce::memberText(body, "error_code");
  // An empty code is dropped so that callers see "no code" instead of a code that matches nothing.
  if (code && code->empty()) code.reset();
  nlohmann::json details;
  if (const nlohmann::json* data = jsonMember(body, "data"); data && data->is_object())
    details = *data;
  const std::optional<std::string> message = commerce::memberText(body, "message");
  UserText text = message ? UserText::of(*message) : MyAPI::_getErrorMessage(response.status);
  // details stays JSON null unless "data" was an object; it then becomes an empty any, so having a
  // value there means there are real details.
  return GiftAnswer::failure(std::move(text), {}, std::move(code),
                             details.is_null() ? std::any() : std::any(details));
}

RequestBody giftRequestBody(const std::optional<nlohmann::ordered_json>& body) {
  return body ? commerce::orderedBody(*body) : RequestBody();
}

}  // namespace

Task<DataOrFailure<nlohmann::json>> GiftRequestApi::giftRequest(
    std::string method, std::string path, std::optional<AccountRequestScope> scope, bool auth,
    std::optional<nlohmann::ordered_json> body, std::function<std::optional<bool>()> isCurrent) {
  const AccountRequestScope owner = scope ? *scope : MyAPI::captureAccountRequestScope();
  // The one test of whether the result is still wanted. Public requests always pass, so neither
  // the scope nor isCurrent can supersede them; for account requests a guard answering nullopt
  // counts as still holding.
  const std::function<bool()> holds = [auth, owner, isCurrent] {
    if (!auth) return true;
    if (!owner.isCurrent()) return false;
    return !isCurrent || isCurrent().value_or(true);
  };
  if (!holds()) co_return giftSuperseded();
  HttpHeaders headers;
  if (giftRequestIsCatalog(method, path)) {
    auto context = StoreCheckoutContext::headers();
    for (const auto& [name, value] : co_await context) headers.set(name, value);
  }
  // Fetching the checkout headers suspends, so the test above may be out of date; repeating it
  // avoids sending for an account that has since gone.
  if (!holds()) co_return giftSuperseded();

  std::optional<HttpResponse> response;
  std::exception_ptr error;
  try {
    if (auth) {
      CallerRequestArgs args;
      // Lets error statuses come back as responses, so the backend's code and details reach
      // giftRefusal instead of being lost in an exception.
      args.acceptHttpStatus = true;
      args.method = upperAscii(method);
      args.data = giftRequestBody(body);
      args.headers = headers;
      args.isCurrent = [holds]() -> std::optional<bool> { return holds(); };
      auto sent = MyAPI::_callerAccountRequest(MyAPI::currentBase() + path, owner, std::move(args));
      response = co_await sent;
    } else {
      auto sent = _publicGiftRequest(path, method, body, headers);
      response = co_await sent;
    }
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  // Placed before the answer and the error are read, so both a late success and a late failure end
  // as superseded.
  if (!holds()) co_return giftSuperseded();
  if (response) {
    if (response->status >= 200 && response->status <= 299) {
      // A 2xx reply without a usable body still counts as success and gives an empty object, so
      // callers always receive an object to read.
      co_return GiftAnswer::data(
          ShareApi::_shareBody(response->data()).value_or(nlohmann::json::object()));
    }
    co_return giftRefusal(*response);
  }
  // HTTP client errors get the translated user text; other exceptions, such as one raised while
  // building the request, keep their own text.
  if (asHttpClientError(error) != nullptr) {
    co_return GiftAnswer::failure(MyAPI::formatErrorForUser(error), failureCauseOf(error));
  }
  co_return GiftAnswer::failure(UserText::of(call_support::errorText(error)),
                                failureCauseOf(error));
}

Task<HttpResponse> GiftRequestApi::_publicGiftRequest(std::string path, std::string method,
                                                      std::optional<nlohmann::ordered_json> body,
                                                      HttpHeaders headers) {
  const std::string url = MyAPI::currentBase() + path;
  // Captures by value and builds fresh Options on each call, because it may run twice: once with
  // the bearer and once without.
  const auto send = [url, method, body, headers](const std::optional<std::string>& token) {
    Options options = MyAPI::_options();
    // The order matters: the caller's headers are merged first, then any Authorization is removed,
    // and only then may the token be set. Removing it later would strip the catalogue's own
    // bearer.
    options.headers.merge(headers);
    // The public path never carries another request's bearer; only the catalogue adds one.
    options.headers.remove("Authorization");
    if (token) options.headers.set("Authorization", "Bearer " + *token);
    options.method = upperAscii(method);
    // Makes a 401 or 403 arrive as a response, which the status test after the first send depends
    // on.
    options.validateStatus = acceptEveryStatus;
    return MyAPI::_client().request(url, options, giftRequestBody(body));
  };
  const std::optional<std::string> token = MyAPI::_accessToken();
  if (giftRequestIsCatalog(method, path) && token && !token->empty()) {
    std::optional<HttpResponse> first;
    try {
      auto sent = send(token);
      first = co_await sent;
    } catch (const HttpClientError& e) {
      // Only an error without a status, meaning no answer came, moves on to the send without a
      // bearer; an error that carries a status goes up to the caller.
      if (e.status()) throw;
    }
    // Any other status is final, including failures: a 404 or 500 is returned as it is, while 401
    // and 403 fall through to the anonymous send.
    if (first && first->status != 401 && first->status != 403) co_return std::move(*first);
  }
  auto sent = send(std::nullopt);
  co_return co_await sent;
}

}  // namespace quelvo
