#include "services/my_api/service_history_api.h"

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/call_failures.h"
#include "services/my_api/commerce_call_support.h"
#include "services/my_api/service_request.h"
#include "services/my_api/success_envelope.h"

namespace quelvo {
namespace {

constexpr Logger kServiceHistoryApiLog("API");

using HistoryResult = DataOrFailure<std::vector<ServiceHistoryItem>>;

// The list of a usable answer: "data" itself, or its "services" when it is an object.
const nlohmann::json* historyList(const HttpResponse& response) {
  const nlohmann::json& body = response.data();
  if (response.status != 200 || !saysSuccess(body)) return nullptr;
  const nlohmann::json* data = jsonMember(body, "data");
  if (data != nullptr && data->is_object()) data = jsonMember(*data, "services");
  if (data == nullptr || !data->is_array()) return nullptr;
  return data;
}

Task<HistoryResult> historyCall(AccountRequestScope scope, OwnerTest isCurrent,
                                std::optional<std::string> language) {
  CallerRequestArgs args;
  args.isCurrent = isCurrent;
  if (language && !language->empty()) args.queryParameters.emplace_back("lang", *language);
  auto sending =
      commerce::sendCaller(MyAPI::currentBase() + "/services/history", scope, std::move(args));
  const commerce::Sent sent = co_await sending;
  if (sent.response) {
    const nlohmann::json* list = historyList(*sent.response);
    if (list == nullptr)
      co_return HistoryResult::failure(UserText::translated("service_history_error"),
                                       *sent.response);
    std::vector<ServiceHistoryItem> items;
    for (const auto& entry : *list) {
      if (!entry.is_object()) continue;
      ServiceHistoryItem item = ServiceHistoryItem::fromJson(entry);
      if (!item.id.empty()) items.push_back(std::move(item));
    }
    co_return HistoryResult::data(std::move(items));
  }
  if (!commerce::stillCurrent(scope, isCurrent)) {
    co_return HistoryResult::expected(UserText::of(kAccountSuperseded),
                                      std::string(kAccountSuperseded));
  }
  try {
    std::rethrow_exception(sent.error);
  } catch (const AccountRefreshFailed& e) {
    co_return HistoryResult::failure(commerce::refreshFailedText(e), e.error);
  } catch (const HttpClientError& e) {
    kServiceHistoryApiLog.debug("history unavailable: {}", httpErrorKindName(e.kind()));
    co_return HistoryResult::failure(UserText::translated("service_history_error"), e);
  } catch (...) {
    rethrowIfCancelled();
    co_return HistoryResult::failure(UserText::translated("service_history_error"),
                                     failureCauseOf(sent.error));
  }
}

Task<DataOrFailure<Nothing>> restoreCall(std::string serviceId, AccountRequestScope scope,
                                         OwnerTest isCurrent) {
  using Result = DataOrFailure<Nothing>;
  if (!MyAPI::_accessToken())
    co_return Result::expected(UserText::translated("session_expired_sign_in_again"));
  // A dot segment would be folded away by the URL parser and reach another endpoint.
  if (serviceId.empty() || serviceId == "." || serviceId == "..")
    co_return Result::failure(UserText::translated("unexpected_error"));
  CallerRequestArgs args;
  args.method = "POST";
  args.isCurrent = std::move(isCurrent);
  args.acceptHttpStatus = true;
  args.headers.set("Accept", "application/json");
  auto sending = commerce::sendCaller(MyAPI::currentBase() + servicePath(serviceId, "/restore"),
                                      scope, std::move(args));
  const commerce::Sent sent = co_await sending;
  if (!sent.response)
    co_return Result::failure(MyAPI::formatErrorForUser(sent.error), failureCauseOf(sent.error));
  const HttpResponse& response = *sent.response;
  if (response.status >= 200 && response.status < 300) co_return Result::data();
  if (const nlohmann::json* message = jsonMember(response.data(), "message");
      message != nullptr && message->is_string() &&
      !trimText(message->get_ref<const std::string&>()).empty()) {
    co_return Result::failure(UserText::of(message->get<std::string>()), response);
  }
  co_return Result::failure(UserText::translated("unexpected_error"), response);
}

}  // namespace

Task<DataOrFailure<std::vector<ServiceHistoryItem>>> ServiceHistoryApi::getServiceHistory(
    AccountRequestScope scope, OwnerTest isCurrent, std::optional<std::string> language) {
  return historyCall(std::move(scope), std::move(isCurrent), std::move(language));
}

Task<DataOrFailure<Nothing>> ServiceHistoryApi::restoreCanceledService(std::string serviceId,
                                                                       AccountRequestScope scope,
                                                                       OwnerTest isCurrent) {
  return restoreCall(std::move(serviceId), std::move(scope), std::move(isCurrent));
}

}  // namespace quelvo
