// RecurringSubscriptionApi: the recurring subscription calls: the list and the five actions on one
// subscription.
#include "services/my_api/recurring_subscription_api.h"

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "models/cancel_reason.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/call_failures.h"
#include "services/my_api/commerce_call_support.h"
#include "services/my_api/shared_capacity_api.h"

namespace quelvo {
namespace {

constexpr Logger kRecurringSubscriptionCallsLog("API");
// Untranslated last resort for a reply that has neither a usable data object nor a "message" text.
constexpr const char* kUnexpectedResponse = "Unexpected response";

// The id goes in as decimal digits: id 42 with "resume" gives the current base followed by
// "/subscriptions/recurring/42/resume". The base is read anew at each call.
std::string actionUrl(int64_t id, std::string_view action) {
  return MyAPI::currentBase() + "/subscriptions/recurring/" + std::to_string(id) + "/" +
         std::string(action);
}

// The answer to a caller whose account changed. The kAccountSuperseded code lets that caller tell
// it from a refusal by the backend, and the cause stays empty when the request itself raised no
// error.
template <class T>
DataOrFailure<T> superseded(FailureCause cause = {}) {
  return DataOrFailure<T>::failure(UserText::translated("promo_account_changed"), std::move(cause),
                                   std::string(kAccountSuperseded));
}

// A failed quantity result is told by its message: the status is empty and there is no approve
// URL.
RecurringQuantityResult quantityFailed(std::string message) {
  return RecurringQuantityResult{"", std::nullopt, message};
}

RecurringQuantityResult quantitySuperseded() { return quantityFailed(tr("promo_account_changed")); }

// The reply's "message" as text, else `fallback`.
std::string messageOr(const nlohmann::json& body, std::string fallback) {
  return commerce::memberText(body, "message").value_or(std::move(fallback));
}

// A transport error's own message, else its text.
std::string errorText(const HttpClientError& e) {
  return e.message().empty() ? std::string(e.what()) : e.message();
}

// Turned into plain text at once, because RecurringQuantityResult carries a string where the other
// actions carry a UserText.
std::string refusalText(const AccountRefreshFailed& e) {
  return e.message ? e.message->display() : tr("unauthorized_please_try_again");
}

// A non-blank text member of the data object.
std::optional<std::string> dataUrl(const HttpResponse& response, const char* key) {
  const nlohmann::json* data = commerce::dataObject(response);
  if (data == nullptr) return std::nullopt;
  const nlohmann::json* value = jsonMember(*data, key);
  // The type is tested before get<std::string>(), which throws on a number or an object. A wrong
  // type, an absent key and an empty string all end as "no URL".
  if (value == nullptr || !value->is_string() || value->get<std::string>().empty())
    return std::nullopt;
  return value->get<std::string>();
}

using commerce::Sent;

// Hands the request to commerce::sendCaller, whose Sent carries either a response or the raised
// error, so the actions branch on sent.response instead of catching around the await. Without a
// body args.data stays unset; an empty object, as resubscribe passes, still sets it.
Task<Sent> send(std::string url, AccountRequestScope scope, OwnerTest isCurrent, std::string method,
                std::optional<nlohmann::ordered_json> body) {
  CallerRequestArgs args;
  args.method = std::move(method);
  args.isCurrent = std::move(isCurrent);
  if (body) args.data = commerce::orderedBody(*body);
  return commerce::sendCaller(std::move(url), std::move(scope), std::move(args));
}

// The failure of cancel and reopen checkout for an error that was raised while still current.
template <class T>
DataOrFailure<T> actionFailure(const std::exception_ptr& error, bool reopen) {
  // The handler sees HTTP client errors only. Its tests run from the most specific refusal to the
  // general message, and the first match decides the text.
  return commerce::failureOfRaised<T>(error, [reopen](const HttpClientError& e) {
    const nlohmann::json body = commerce::errorBody(e);
    // Only reopening the checkout looks for the shared VPN refusal, which brings its own code
    // along with its text.
    if (reopen) {
      if (auto refusal = SharedCapacityApi::sharedVpnFailure(body)) {
        return DataOrFailure<T>::failure(refusal->message, e, refusal->code);
      }
    }
    // Must stay ahead of the general case below, or the body's own "message" would replace the
    // translated limit text.
    if (auto limit = RecurringSubscriptionApi::trialQuantityLimitFailure(body)) {
      return DataOrFailure<T>::failure(*limit, e);
    }
    // The text is the body's "message" if there is one, then the error's own message, then what().
    return DataOrFailure<T>::failure(UserText::of(messageOr(body, errorText(e))), e);
  });
}

// Shared by resume and quantity. `missingStatus` is the status reported when a 200 reply has a
// data object without "status". A Sent without a response must hold an error, since rethrowing a
// null exception_ptr is undefined.
RecurringQuantityResult quantityResult(const Sent& sent, const char* missingStatus) {
  if (sent.response) {
    // Only 200 counts as success: a 202 is reported as a failure even if it carries a data object.
    const nlohmann::json* data =
        sent.response->status == 200 ? commerce::dataObject(*sent.response) : nullptr;
    if (data == nullptr)
      return quantityFailed(messageOr(sent.response->data(), kUnexpectedResponse));
    RecurringQuantityResult result;
    result.status = commerce::memberText(*data, "status").value_or(missingStatus);
    result.approveUrl = commerce::memberText(*data, "approve_url");
    return result;
  }
  // Rethrown to sort the error by type. The two specific handlers stand before std::exception so
  // that the body's message or the refresh refusal is shown rather than what().
  try {
    std::rethrow_exception(sent.error);
  } catch (const HttpClientError& e) {
    return quantityFailed(messageOr(commerce::errorBody(e), errorText(e)));
  } catch (const AccountRefreshFailed& e) {
    return quantityFailed(refusalText(e));
  } catch (const std::exception& e) {
    return quantityFailed(e.what());
  } catch (...) {
    return quantityFailed(tr("unexpected_error"));
  }
}

}  // namespace

std::optional<UserText> RecurringSubscriptionApi::trialQuantityLimitFailure(
    const nlohmann::json& body) {
  // An absent error code also ends here, because an empty optional compares unequal to the
  // literal.
  if (!body.is_object() || commerce::memberText(body, "error_code") != "trial_quantity_limit")
    return std::nullopt;
  return UserText::translated("trial_quantity_limit");
}

// A reply other than 200, a malformed body, a caught error and a changed account all give an empty
// list, so the caller cannot tell them from an account without subscriptions.
Task<std::vector<RecurringSubscription>> RecurringSubscriptionApi::getRecurringSubscriptions(
    AccountRequestScope scope, OwnerTest isCurrent) {
  std::vector<RecurringSubscription> out;
  std::exception_ptr error;
  try {
    CallerRequestArgs args;
    args.isCurrent = isCurrent;
    args.queryParameters = {{"include", "store"}};
    auto sent = MyAPI::_callerAccountRequest(MyAPI::currentBase() + "/subscriptions/recurring",
                                             scope, std::move(args));
    const HttpResponse response = co_await sent;
    // Ownership is tested again after the await, as the account can change while the call is
    // suspended; a stale reply is dropped before it is parsed.
    if (!commerce::stillCurrent(scope, isCurrent)) co_return out;
    const nlohmann::json* data = response.status == 200 ? commerce::dataObject(response) : nullptr;
    const nlohmann::json* list = data == nullptr ? nullptr : jsonMember(*data, "subscriptions");
    if (list != nullptr && list->is_array()) {
      for (const auto& item : *list) {
        // Entries that are not objects are skipped, so [{...}, 5, null] gives one record instead
        // of failing the whole list.
        if (item.is_object()) out.push_back(RecurringSubscription::fromJson(RecordJson(item)));
      }
    }
    co_return out;
  } catch (const std::exception& e) {
    error = std::current_exception();
    // An error that belongs to an account no longer current is not logged.
    if (commerce::stillCurrent(scope, isCurrent)) {
      kRecurringSubscriptionCallsLog.sign("⚠️").debug("getRecurringSubscriptions failed: {}",
                                                     e.what());
    }
  } catch (...) {
    // A cancellation has to travel on to the awaiting code; other exceptions outside
    // std::exception end as the empty list.
    rethrowIfCancelled();
  }
  co_return out;
}

Task<DataOrFailure<std::string>> RecurringSubscriptionApi::resubscribeRecurringSubscription(
    int64_t id, AccountRequestScope scope, OwnerTest isCurrent) {
  using Result = DataOrFailure<std::string>;
  // Tested before the send as well as after it, so an outdated caller starts no resubscription.
  if (!commerce::stillCurrent(scope, isCurrent)) co_return superseded<std::string>();
  auto sending = send(actionUrl(id, "resubscribe"), scope, isCurrent, "POST",
                      nlohmann::ordered_json::object());
  const Sent sent = co_await sending;
  if (!commerce::stillCurrent(scope, isCurrent)) co_return superseded<std::string>();
  if (sent.response) {
    if (sent.response->status == 200) {
      // A 200 without a usable "redirect_url" falls through to the failure below, since the caller
      // would have nowhere to go.
      if (auto url = dataUrl(*sent.response, "redirect_url")) co_return Result::data(*url);
    }
    co_return Result::failure(UserText::translated("unexpected_error"), *sent.response);
  }
  if (const HttpClientError* e = asHttpClientError(sent.error)) {
    const nlohmann::json body = commerce::errorBody(*e);
    const auto message = commerce::memberText(body, "message");
    // The backend's own text and code are passed on when present; without a "message" the user
    // gets the generic translated text.
    co_return Result::failure(
        message ? UserText::of(*message) : UserText::translated("unexpected_error"), *e,
        commerce::memberText(body, "error_code"));
  }
  // Errors that are not HTTP client errors, such as a failed account refresh, end with the generic
  // text and no cause.
  co_return Result::failure(UserText::translated("unexpected_error"));
}

Task<RecurringQuantityResult> RecurringSubscriptionApi::resumeRecurringSubscription(
    int64_t id, AccountRequestScope scope, OwnerTest isCurrent) {
  auto sending = send(actionUrl(id, "resume"), scope, isCurrent, "POST", std::nullopt);
  const Sent sent = co_await sending;
  if (!commerce::stillCurrent(scope, isCurrent)) co_return quantitySuperseded();
  // A 200 reply whose data names no status is taken as "resumed".
  co_return quantityResult(sent, "resumed");
}

Task<RecurringQuantityResult> RecurringSubscriptionApi::setRecurringQuantity(
    int64_t id, int64_t quantity, AccountRequestScope scope, OwnerTest isCurrent) {
  nlohmann::ordered_json body;
  // Sent as given, with no range check here: a quantity of 3 goes out as {"quantity":3}.
  body["quantity"] = quantity;
  auto sending = send(actionUrl(id, "quantity"), scope, isCurrent, "POST", std::move(body));
  const Sent sent = co_await sending;
  if (!commerce::stillCurrent(scope, isCurrent)) co_return quantitySuperseded();
  // A missing status becomes "", which is also the status of a failure, so the message is what
  // tells the two apart.
  co_return quantityResult(sent, "");
}

Task<DataOrFailure<RecurringSubscription>> RecurringSubscriptionApi::cancelRecurringSubscription(
    int64_t id, AccountRequestScope scope, OwnerTest isCurrent, CancelReasonArgs reason) {
  std::optional<nlohmann::json> body;
  // When cancelReasonBody makes nothing of the reason and comment, the cancellation goes out
  // without a body.
  if (auto made = cancelReasonBody(reason.reason, reason.comment)) body = nlohmann::json(*made);
  return _recurringAction(id, std::move(scope), "cancel", std::move(body), std::move(isCurrent));
}

Task<DataOrFailure<RecurringSubscription>> RecurringSubscriptionApi::_recurringAction(
    int64_t id, AccountRequestScope scope, std::string action, std::optional<nlohmann::json> body,
    OwnerTest isCurrent) {
  using Result = DataOrFailure<RecurringSubscription>;
  std::optional<nlohmann::ordered_json> ordered;
  // The detour through text converts to the ordered type that send takes. It does not restore an
  // earlier key order: nlohmann::json keeps its keys sorted, and that sorted order is what gets
  // sent.
  if (body) ordered = nlohmann::ordered_json::parse(body->dump());
  auto sending = send(actionUrl(id, action), scope, isCurrent, "POST", std::move(ordered));
  const Sent sent = co_await sending;
  // The account change wins over whatever came back, even a success; a raised error is kept as the
  // cause.
  if (!commerce::stillCurrent(scope, isCurrent)) {
    co_return superseded<RecurringSubscription>(sent.error ? failureCauseOf(sent.error)
                                                           : FailureCause{});
  }
  if (sent.response) {
    const nlohmann::json* data =
        sent.response->status == 200 ? commerce::dataObject(*sent.response) : nullptr;
    if (data != nullptr) co_return Result::data(RecurringSubscription::fromJson(RecordJson(*data)));
    co_return Result::failure(UserText::of(messageOr(sent.response->data(), kUnexpectedResponse)),
                              *sent.response);
  }
  co_return actionFailure<RecurringSubscription>(sent.error, false);
}

Task<DataOrFailure<std::string>> RecurringSubscriptionApi::reopenRecurringCheckout(
    int64_t id, AccountRequestScope scope, OwnerTest isCurrent) {
  using Result = DataOrFailure<std::string>;
  auto sending = send(actionUrl(id, "checkout"), scope, isCurrent, "POST", std::nullopt);
  const Sent sent = co_await sending;
  if (!commerce::stillCurrent(scope, isCurrent)) {
    co_return superseded<std::string>(sent.error ? failureCauseOf(sent.error) : FailureCause{});
  }
  if (sent.response) {
    if (sent.response->status == 200) {
      // A 200 without "payment_url" is a failure too, with the reply's "message" or the fixed
      // fallback as its text.
      if (auto url = dataUrl(*sent.response, "payment_url")) co_return Result::data(*url);
    }
    co_return Result::failure(UserText::of(messageOr(sent.response->data(), kUnexpectedResponse)),
                              *sent.response);
  }
  co_return actionFailure<std::string>(sent.error, true);
}

}  // namespace quelvo
