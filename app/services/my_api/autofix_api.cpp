// The fixer's exchange with the backend: start an attempt, poll it, apply a solution, rate the
// outcome. Ids go into the path as one encoded segment each; every error becomes a failure (409 on
// a start that names the running attempt is that attempt), never an exception.
#include "services/my_api/autofix_api.h"

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "services/my_api/call_support.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/uri_component.h"

namespace quelvo {

namespace {

constexpr Logger kAutofixCallsLog("autofix");

UserText autofixUnexpected() {
  return UserText::translated(std::string(TrKey("unexpected_error")));
}

// A path segment the server reads as this id and nothing else.
std::optional<std::string> autofixSegment(const std::string& id) {
  if (id.empty() || id == "." || id == "..") return std::nullopt;
  return encodeUriComponent(id);
}

std::optional<std::string> autofixPath(const std::string& serviceId, const std::string& fixId,
                                       const std::string& suffix) {
  const auto service = autofixSegment(serviceId);
  if (!service) return std::nullopt;
  std::string path = "/services/" + *service + "/autofix";
  if (!fixId.empty() || !suffix.empty()) {
    const auto fix = autofixSegment(fixId);
    if (!fix) return std::nullopt;
    path += "/" + *fix + suffix;
  }
  return path;
}

RecordJson autofixErrorBody(const HttpClientError& e) {
  if (!e.response()) return RecordJson::object();
  const RecordJson body = AutofixApi::_autofixBody(RecordJson(e.response()->data()));
  return body.is_object() ? body : RecordJson::object();
}

template <class T>
DataOrFailure<T> autofixFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const HttpClientError& e) {
    const int status = e.status().value_or(0);
    const RecordJson body = autofixErrorBody(e);
    const std::string code = record_json::trimmed(record_json::member(body, "code"));
    if (status == 404)
      return DataOrFailure<T>::failure(autofixUnexpected(), failureCauseOf(error),
                                       "autofix_unavailable");
    if (status == 429 || code == "autofix_too_often") {
      std::any details;
      if (const auto wait =
              record_json::truncatedInteger(record_json::member(body, "retry_after_sec")))
        details = *wait;
      return DataOrFailure<T>::failure(autofixUnexpected(), failureCauseOf(error),
                                       "autofix_too_often", std::move(details));
    }
    if (!code.empty())
      return DataOrFailure<T>::failure(autofixUnexpected(), failureCauseOf(error), code);
  } catch (...) {
  }
  return DataOrFailure<T>::failure(autofixUnexpected(), failureCauseOf(error));
}

using AutofixRead = std::optional<RecordJson> (*)(const RecordJson& body);

struct AutofixSend {
  std::string method;
  std::string path;
  std::optional<nlohmann::json> body;
  bool idempotent = false;
};

// One request; the answer's body (through _autofixBody) or the error.
Task<RecordJson> autofixSendOnce(AutofixSend send, AccountRequestScope scope) {
  scope.requireCurrent();
  AccountOptionsArgs args;
  if (send.idempotent) args.extra.set(request_flag::kIdempotentRetry, true);
  Options options = MyAPI::_accountOptions(scope, std::move(args));
  options.method = send.method;
  RequestBody body;
  if (send.body) body = RequestBody::ofJson(*send.body);
  Task<HttpResponse> sending =
      MyAPI::_client().request(MyAPI::currentBase() + send.path, options, std::move(body));
  const HttpResponse response = co_await sending;
  scope.requireCurrent();
  co_return AutofixApi::_autofixBody(RecordJson(response.data()));
}

// The flow the three data calls share: refresh once on a 401, a start's 409 naming its attempt.
template <class T>
Task<DataOrFailure<T>> autofixCall(AutofixSend send, AccountRequestScope scope, bool retryAuth,
                                   bool start) {
  std::exception_ptr error;
  try {
    Task<RecordJson> sending = autofixSendOnce(send, scope);
    const RecordJson body = co_await sending;
    if (auto record = T::fromJson(body)) co_return DataOrFailure<T>::data(std::move(*record));
    co_return DataOrFailure<T>::failure(autofixUnexpected());
  } catch (...) {
    error = std::current_exception();
  }
  if (!scope.isCurrent())
    co_return DataOrFailure<T>::failure(UserText::translated(std::string(TrKey("account_changed"))),
                                        failureCauseOf(error));
  std::optional<int> status;
  std::optional<RecordJson> errorBody;
  try {
    std::rethrow_exception(error);
  } catch (const HttpClientError& e) {
    status = e.status();
    errorBody = autofixErrorBody(e);
  } catch (...) {
    rethrowIfCancelled();
  }
  if (status == 401 && retryAuth) {
    Task<RefreshOutcome> refreshing = call_support::refreshOnce();
    const RefreshOutcome refreshed = co_await refreshing;
    if (refreshed.success && scope.isCurrent()) {
      Task<DataOrFailure<T>> again = autofixCall<T>(std::move(send), scope, false, start);
      co_return co_await again;
    }
  }
  if constexpr (std::is_same_v<T, AutofixStarted>) {
    if (start && status == 409 && errorBody) {
      if (auto running = AutofixStarted::fromJson(*errorBody))
        co_return DataOrFailure<T>::data(std::move(*running));
    }
  }
  co_return autofixFailure<T>(error);
}

}  // namespace

RecordJson AutofixApi::_autofixBody(const RecordJson& body) {
  const RecordJson* data = record_json::member(body, "data");
  if (data && data->is_object()) return *data;
  return body;
}

Task<DataOrFailure<AutofixStarted>> AutofixApi::startAutofix(
    std::string serviceId, AccountRequestScope scope, std::optional<std::string> attemptId,
    std::optional<nlohmann::ordered_json> device, bool retryAuth) {
  if (serviceId.empty())
    co_return DataOrFailure<AutofixStarted>::failure(UserText::of("service_id is required"));
  const auto path = autofixPath(serviceId, "", "");
  if (!path) co_return DataOrFailure<AutofixStarted>::failure(autofixUnexpected());
  nlohmann::json body = {{"source", "app"}};
  if (device) body["device"] = nlohmann::json::parse(device->dump());
  if (attemptId) body["attempt_id"] = *attemptId;
  Task<DataOrFailure<AutofixStarted>> calling =
      autofixCall<AutofixStarted>({"POST", *path, std::move(body), true}, scope, retryAuth, true);
  co_return co_await calling;
}

Task<DataOrFailure<AutofixState>> AutofixApi::getAutofix(std::string serviceId, std::string fixId,
                                                         AccountRequestScope scope,
                                                         bool retryAuth) {
  const auto path = autofixPath(serviceId, fixId, "");
  if (!path) co_return DataOrFailure<AutofixState>::failure(autofixUnexpected());
  Task<DataOrFailure<AutofixState>> calling =
      autofixCall<AutofixState>({"GET", *path, std::nullopt, false}, scope, retryAuth, false);
  co_return co_await calling;
}

Task<DataOrFailure<AutofixApplyResult>> AutofixApi::applyAutofix(
    std::string serviceId, std::string fixId, int64_t choice, AccountRequestScope scope,
    std::optional<std::string> attemptId, bool retryAuth) {
  const auto path = autofixPath(serviceId, fixId, "/apply");
  if (!path) co_return DataOrFailure<AutofixApplyResult>::failure(autofixUnexpected());
  nlohmann::json body = {{"choice", choice}};
  if (attemptId) body["attempt_id"] = *attemptId;
  Task<DataOrFailure<AutofixApplyResult>> calling = autofixCall<AutofixApplyResult>(
      {"POST", *path, std::move(body), false}, scope, retryAuth, false);
  co_return co_await calling;
}

Task<void> AutofixApi::autofixFeedback(std::string serviceId, std::string fixId,
                                       AccountRequestScope scope,
                                       std::optional<std::string> attemptId, std::string outcome) {
  const auto path = autofixPath(serviceId, fixId, "/feedback");
  if (!path) co_return;
  nlohmann::json body = {{"outcome", outcome}};
  if (attemptId) body["attempt_id"] = *attemptId;
  bool refreshed = false;
  for (int attempt = 0; attempt < 2 && scope.isCurrent(); ++attempt) {
    std::optional<int> status;
    bool httpError = false;
    try {
      Task<RecordJson> sending = autofixSendOnce({"POST", *path, body, false}, scope);
      co_await sending;
      co_return;
    } catch (const HttpClientError& e) {
      httpError = true;
      status = e.status();
    } catch (const std::exception& e) {
      kAutofixCallsLog.debug("feedback not sent: {}", e.what());
    }
    if (!httpError || !scope.isCurrent()) co_return;
    if (status == 401) {
      if (refreshed) co_return;
      refreshed = true;
      Task<RefreshOutcome> refreshing = call_support::refreshOnce();
      const RefreshOutcome ok = co_await refreshing;
      if (!ok.success || !scope.isCurrent()) co_return;
      continue;
    }
    if (status && *status < 500) co_return;
  }
}

}  // namespace quelvo
