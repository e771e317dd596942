// ActiveServicesApi::getActiveServices: the account's services in their summary view, bounded to 90
// s and owned: an answer that comes back after the account, the token or the caller's interest
// changed is replaced by "services_auth".
#include "services/my_api/active_services_api.h"

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/device_id_header.h"
#include "services/my_api/http/url_host.h"
#include "services/my_api/success_envelope.h"

namespace quelvo {
namespace {

constexpr Logger kActiveServicesCallLog("Services");

using ActiveServicesCallResult = DataOrFailure<ActiveServiceList>;

// The body is not a success envelope with a list.
class ServicesFormatError : public std::runtime_error {
 public:
  ServicesFormatError() : std::runtime_error("Invalid services response") {}
};

// Built without a diagnostic: a superseded answer is part of normal operation.
ActiveServicesCallResult servicesAuth(std::optional<UserText> message = std::nullopt) {
  return ActiveServicesCallResult::expected(
      message ? *message
              : UserText::translated(std::string(TrKey("unauthorized_please_try_again"))),
      "services_auth");
}

ActiveServicesCallResult invalidResponse(FailureCause cause = {}) {
  return ActiveServicesCallResult::failure(
      UserText::translated(std::string(TrKey("services_invalid_response"))), std::move(cause),
      "services_invalid_response");
}

int64_t elapsedMs(MonoTime since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - since).count();
}

// Another call may have replaced the token while this request was under way. When the hook says
// that the authorization sent is already out of date, success is returned without a refresh, and
// the caller simply repeats with the newer token.
Task<RefreshOutcome> cureUnauthorized(const std::string& sentAuthorization,
                                      std::function<bool()> current) {
  const auto& session = MyAPI::hooks().session;
  if (session.alreadyRotatedSince && session.alreadyRotatedSince(sentAuthorization)) {
    co_return RefreshOutcome{true, std::nullopt};
  }
  if (!session.refreshToken) co_return RefreshOutcome{};
  auto refresh = session.refreshToken;  // the hook may be replaced while we wait
  co_return co_await refresh(std::move(current));
}

// Every service of the answer, the free ones included.
ActiveServiceList parseServices(const HttpResponse& response, bool* partial) {
  // The body has to be a success envelope whose "data" is an array within the depth limit,
  // otherwise ServicesFormatError is thrown. The partial flag is written only after these tests
  // and is set only by a JSON true, so a missing flag counts as a complete answer.
  const nlohmann::json& body = response.data();
  if (!saysSuccess(body) || !body.contains("data") || !body["data"].is_array() ||
      jsonNestedDeeperThan(body["data"])) {
    throw ServicesFormatError();
  }
  *partial = body.value("summary_partial", nlohmann::json()) == true;
  return activeServicesFromJson(RecordJson(body["data"]));
}

// The answer's services: the records of the last answer when this one is the same text (an
// account of thousands costs its parse once, not on every poll), else the body read afresh and
// kept for the next answer.
ActiveServiceList servicesOf(HttpResponse& response, const std::string& owner, bool* partial) {
  auto& memo = accountCallsState().lastServicesBody;
  if (response.sameAsKnown) {
    // The memo lives in shared state and may have been replaced while the request was under way.
    // It is used only if the owner matches and its body is still the one this request was sent
    // with.
    if (memo && memo->owner == owner && response.request &&
        memo->body == response.request->knownBody) {
      *partial = memo->partial;
      return memo->services;
    }
    // Another call replaced the memo meanwhile: this answer is read as any other.
    auto parsed = parseJsonBounded(response.text);
    // When the text cannot be parsed, the response's JSON is left as it was and parseServices
    // judges it.
    if (!parsed.is_discarded())
      response.json = std::make_shared<const nlohmann::json>(std::move(parsed));
  }
  // Cleared before parsing, so an answer that throws below leaves no older list behind as a memo.
  memo.reset();
  ActiveServiceList services = parseServices(response, partial);
  // The memo gets its own copy of the list, free services included. The caller can therefore
  // filter the returned list without changing what a later identical answer yields.
  if (response.hasJson() && !response.text.empty()) {
    memo = ServicesBodyMemo{.owner = owner,
                            .body = std::make_shared<const std::string>(std::move(response.text)),
                            .services = services,
                            .partial = *partial};
    // A moved-from string has an unspecified value, so it is emptied explicitly.
    response.text.clear();
  }
  return services;
}

Task<ActiveServicesCallResult> servicesCall(ActiveServicesArgs args) {
  // True when the caller brought its own scope or test. Such a call is not treated as signed out,
  // even if its scope holds no token.
  const bool given = args.accountScope.has_value() || static_cast<bool>(args.isCurrent);
  const AccountRequestScope scope =
      args.accountScope ? *args.accountScope : MyAPI::captureAccountRequestScope();
  const int64_t generation = MyAPI::_authGeneration();
  const bool signedOut = !given && !scope.accessToken();
  const OwnerTest callerTest = args.isCurrent;
  // One test of ownership for the whole call, capturing its values by copy so that it can outlive
  // the caller's arguments. It fails once the auth generation moves. A signed-out call also needs
  // the same account revision and still no token, while the others need their scope to be current.
  // A caller's test that returns nullopt counts as still interested.
  const std::function<bool()> current = [scope, generation, signedOut, callerTest] {
    if (MyAPI::_authGeneration() != generation) return false;
    if (signedOut) {
      if (MyAPI::accountRevision().value() != scope.expectedAccountRevision() ||
          MyAPI::_accessToken())
        return false;
    } else if (!scope.isCurrent()) {
      return false;
    }
    return !callerTest || callerTest().value_or(true);
  };
  if (!current()) co_return servicesAuth();

  const CancelToken cancel;
  const MonoTime started = scheduler().now();
  auto request =
      ActiveServicesApi::_getActiveServices(cancel, scope, current, signedOut, args.includeFree);
  // The deadline covers the whole inner call: the device id, the request, and a possible refresh
  // and repeat.
  auto bounded = co_await withTimeout(request, kActiveServicesDeadline);
  std::optional<ActiveServicesCallResult> result;
  if (bounded) {
    result.emplace(std::move(*bounded));
  } else {
    // The wait is over, but the inner call shares this token: cancelling it also keeps that call
    // from refreshing or repeating later.
    cancel.cancel(kActiveServicesDeadlineReason);
    result.emplace(ActiveServicesCallResult::failure(
        UserText::translated(std::string(TrKey("server_response_timeout_please_try_again"))), {},
        "services_timeout"));
  }
  // Tested after the wait and before the result is used, so that a success, an error or a timeout
  // belonging to an earlier account all give way to "services_auth".
  if (!current()) co_return servicesAuth();

  const bool success = result->isSuccess();
  // Configurations are reconciled only against a complete list: free services included, a known
  // owner and an answer not marked partial. The partial flag was stored by the inner call just
  // before it returned.
  if (success && args.includeFree && !scope.owner().empty() &&
      !ActiveServicesApi::lastServicesSummaryPartial()) {
    if (const auto reconcile = ActiveServicesApi::servicesHooks().reconcileConfigurations) {
      try {
        auto reconciled = reconcile(scope.owner(), *result->value(), current);
        // The reconcile is awaited, so it delays the answer, and the account may change meanwhile;
        // hence the new test below. Its errors are logged and leave the result as it was.
        co_await reconciled;
      } catch (const std::exception& e) {
        kActiveServicesCallLog.warn("configuration reconcile failed: {}", e.what());
      } catch (...) {
        rethrowIfCancelled();
        kActiveServicesCallLog.warn("configuration reconcile failed");
      }
    }
  }
  if (!current()) co_return servicesAuth();
  kActiveServicesCallLog.info(
      "completed elapsed_ms={} result={}", elapsedMs(started),
      success ? std::string("success") : result->code().value_or("failure"));
  // The observer is told only of successful lists that include the free services. A filtered list
  // is not passed to it.
  if (success && args.includeFree) {
    if (const auto observer = accountCallsState().activeServicesObserver) {
      try {
        observer(*result->value());
      } catch (...) {
        // The observer's own trouble never changes the answer.
      }
    }
  }
  // The observer runs foreign code that may itself change the account, so ownership is tested one
  // last time.
  if (!current()) co_return servicesAuth();
  co_return std::move(*result);
}

}  // namespace

Options ActiveServicesApi::_freeAwareAccountOptions(const AccountRequestScope& scope,
                                                    OwnerTest isCurrent) {
  AccountOptionsArgs args;
  args.isCurrent = std::move(isCurrent);
  Options options = MyAPI::_accountOptions(scope, std::move(args));
  options.headers.set("X-Free-VPN-Capabilities", "1");
  return options;
}

Task<DataOrFailure<ActiveServiceList>> ActiveServicesApi::_getActiveServices(
    CancelToken cancel, AccountRequestScope scope, std::function<bool()> current, bool signedOut,
    bool includeFree, bool refreshAllowed) {
  // Makes one request, plus at most one repeat after a 401 through a call to itself with
  // refreshAllowed false. The ownership test is run again after each wait, because the account can
  // change whenever the coroutine is suspended.
  if (!current()) co_return servicesAuth();
  const HttpHeaders deviceHeader = co_await deviceIdHeader();
  if (!current()) co_return servicesAuth();

  const MonoTime started = scheduler().now();
  size_t bytes = 0;
  std::optional<HttpResponse> response;
  std::exception_ptr error;
  try {
    // The deadline may have passed while the device id was awaited. Throwing the HTTP client's own
    // error type sends this case through the same handling as a request cancelled on its way.
    if (cancel.cancelled()) {
      throw HttpClientError(HttpErrorKind::cancel, nullptr,
                            ErrorCause::text(cancel.reason().value_or("cancelled")));
    }
    Options options;
    // A signed-out request gets no account options, only the guard that ties it to the ownership
    // test.
    if (signedOut) {
      options.extra.set(request_flag::kAccountOwnerGuard, RequestGuard(current));
    } else {
      const OwnerTest test = [current]() -> std::optional<bool> { return current(); };
      if (includeFree) {
        options = _freeAwareAccountOptions(scope, test);
      } else {
        AccountOptionsArgs accountArgs;
        accountArgs.isCurrent = test;
        options = MyAPI::_accountOptions(scope, std::move(accountArgs));
      }
      // Set on the first send only; the repeat runs with refreshAllowed false.
      if (refreshAllowed) options.extra.setFlag(request_flag::kAuthRetryable);
    }
    // Added after the branches above, since they assign a whole new Options and would drop headers
    // set earlier.
    for (const auto& [name, value] : deviceHeader.lines()) options.headers.set(name, value);
    options.cancelToken = cancel;
    // The text is needed afterwards for the byte count and for the memo that servicesOf keeps.
    options.keepBodyText = true;
    // The known body is offered only if it belongs to the same owner, so one account's answer is
    // not compared with another's.
    if (const auto& memo = accountCallsState().lastServicesBody;
        memo && memo->owner == scope.owner())
      options.knownBody = memo->body;
    auto sent = MyAPI::_client().request(MyAPI::currentBase() + "/services/active",
                                         std::move(options), {}, {{"view", "summary"}});
    response = co_await sent;
    bytes = response->bodyText().size();
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }

  if (error) {
    const HttpClientError* clientError = asHttpClientError(error);
    // An error that did not come from the HTTP client is reported as an invalid response, with its
    // cause kept.
    if (clientError == nullptr) {
      if (!current()) co_return servicesAuth();
      co_return invalidResponse(failureCauseOf(error));
    }
    if (!current()) co_return servicesAuth();
    const auto status = clientError->status();
    kActiveServicesCallLog.info("request failed type={} status={} bytes={} elapsed_ms={}",
                                httpErrorKindName(clientError->kind()),
                                status ? std::to_string(*status) : std::string(), bytes,
                                elapsedMs(started));
    // Only the first 401 is cured here. One on the repeat falls through to the general failure
    // below and gets the code "services_http_401".
    if (status == 401 && refreshAllowed && !cancel.cancelled()) {
      std::optional<RefreshOutcome> outcome;
      if (current()) {
        const std::string sentAuthorization =
            clientError->request() ? MyAPI::_sentAuthorization(*clientError->request())
                                   : std::string();
        try {
          auto cure = cureUnauthorized(sentAuthorization, current);
          outcome = co_await cure;
        } catch (const std::exception&) {
          // A refresh that throws is treated like a default outcome, which carries on through the
          // same path as a refusal.
          outcome = RefreshOutcome{};
        }
      }
      if (!current()) co_return servicesAuth();
      // The cancel token is tested again because the deadline may have passed during the refresh,
      // and a repeat would then have nobody waiting for it.
      if (outcome && outcome->success && !cancel.cancelled()) {
        auto repeat = _getActiveServices(cancel, scope, current, signedOut, includeFree, false);
        co_return co_await repeat;
      }
      MyAPI::_finishDeferredAuthError(clientError, nullptr);
      co_return servicesAuth(outcome ? outcome->message : std::nullopt);
    }
    // The code tells the cause apart for the log and the caller: status 503 gives
    // "services_http_503", while an error without a status uses the name of its kind.
    const std::string code =
        status ? "services_http_" + std::to_string(*status)
               : "services_" + std::string(httpErrorKindName(clientError->kind()));
    co_return ActiveServicesCallResult::failure(MyAPI::formatErrorForUser(error),
                                                failureCauseOf(error), code);
  }

  if (!current()) co_return servicesAuth();
  kActiveServicesCallLog.info("response host={} status={} bytes={} elapsed_ms={}",
                              urlHostOf(response->url), response->status, bytes,
                              elapsedMs(started));
  try {
    bool partial = false;
    ActiveServiceList services = servicesOf(*response, scope.owner(), &partial);
    // Filtering happens after servicesOf has stored its memo, so the same text can later serve a
    // call that does want the free services.
    if (!includeFree)
      std::erase_if(services, [](const ActiveServicePtr& s) { return s->isFree(); });
    // Stored before returning because servicesCall reads it to decide on the reconcile. It
    // describes the last answer that was parsed, whichever call that was.
    accountCallsState().lastServicesSummaryPartial = partial;
    if (const auto& markHomeReady = servicesHooks().markHomeReady) markHomeReady();
    co_return ActiveServicesCallResult::data(std::move(services));
  } catch (const std::exception&) {
    // A body that cannot be read matters only while the account is still the same; otherwise
    // "services_auth" takes precedence.
    if (!current()) co_return servicesAuth();
    kActiveServicesCallLog.warn("response parsing failed type={}", describeCurrentException().type);
    co_return invalidResponse(*response);
  }
}

Task<DataOrFailure<ActiveServiceList>> ActiveServicesApi::getActiveServices(
    ActiveServicesArgs args) {
  return servicesCall(std::move(args));
}

ServicesHooks& ActiveServicesApi::servicesHooks() { return accountCallsState().services; }

bool ActiveServicesApi::lastServicesSummaryPartial() {
  return accountCallsState().lastServicesSummaryPartial;
}
// There is one observer at a time: setting another replaces it, and an empty one turns the notice
// off.
void ActiveServicesApi::setActiveServicesObserver(ActiveServicesObserver observer) {
  accountCallsState().activeServicesObserver = std::move(observer);
}

}  // namespace quelvo
