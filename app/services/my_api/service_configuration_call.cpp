// ServiceConfigurationApi: GET "/services/<id>/configuration" for a summary service. Bodies hold
// private keys: log lines name the check that failed, never the data.
#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/service_configuration_api.h"
#include "services/my_api/uri_component.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/my_vpn/stores/service_configuration_cache.h"

namespace quelvo {
namespace {

constexpr Logger kServiceConfigurationCallLog("CONFIGURATION");

using ServiceConfigurationCallResult = ServiceConfigurationApi::Result;

UserText translated(std::string_view key) { return UserText::translated(std::string(key)); }

ServiceConfigurationCallResult superseded() {
  return ServiceConfigurationCallResult::failure(translated(TrKey("unauthorized_please_try_again")),
                                                 {}, "configuration_superseded");
}

ServiceConfigurationCallResult timedOut() {
  return ServiceConfigurationCallResult::failure(
      translated(TrKey("server_response_timeout_please_try_again")), {}, "configuration_timeout");
}

ServiceConfigurationCallResult invalidReply(FailureCause cause = {}) {
  return ServiceConfigurationCallResult::failure(translated(TrKey("services_invalid_response")),
                                                 std::move(cause),
                                                 "configuration_invalid_response");
}

// The check the reply failed, or nothing for a full configuration of the requested service.
std::optional<std::string_view> configurationProblem(const ActiveService& configured,
                                                     const ActiveService& requested,
                                                     const std::string& protocol) {
  if (configured.id != requested.id) return "another service";
  if (configured.configurationSummary) return "still a summary";
  if (!configured.configurationVersion || configured.configurationVersion->empty())
    return "no configuration version";
  for (const ServiceProtocol& record : configured.protocols) {
    if (record.identifier() == protocol && !record.effectiveArtefacts().empty())
      return std::nullopt;
  }
  return "no artefacts for the protocol";
}

// The configured service of an accepted reply, or an invalid reply.
ServiceConfigurationCallResult readReply(const HttpResponse& response,
                                         const ActiveService& requested,
                                         const std::string& protocol) {
  const std::string& text = response.text;
  if (text.size() > kServiceConfigurationsMaxBytes) {
    kServiceConfigurationCallLog.warn("reply rejected: over {} bytes",
                                      kServiceConfigurationsMaxBytes);
    return invalidReply(response);
  }
  const RecordJson body = parseOrderedJsonBounded(text);
  const auto data = body.is_object() ? body.find("data") : body.end();
  if (!body.is_object() || body.value("status", RecordJson()) != "success" || data == body.end() ||
      !data->is_object()) {
    kServiceConfigurationCallLog.warn("reply rejected: not a success envelope with an object");
    return invalidReply(response);
  }
  try {
    auto configured = std::make_shared<const ActiveService>(ActiveService::fromJson(*data));
    if (const auto problem = configurationProblem(*configured, requested, protocol)) {
      kServiceConfigurationCallLog.warn("reply rejected: {}", *problem);
      return invalidReply(response);
    }
    return ServiceConfigurationCallResult::data(std::move(configured));
  } catch (const std::exception&) {
    kServiceConfigurationCallLog.warn("reply rejected: unreadable service ({})",
                                      describeCurrentException().type);
    return invalidReply(response);
  }
}

bool staleCopyServes(const std::optional<int>& status) {
  if (!status) return true;
  if (*status >= 500 || *status == 429) return true;
  return (*status == 401 || *status == 403) && MyAPI::_accessToken().has_value();
}

std::string failureCode(const std::exception_ptr& error) {
  const HttpClientError* clientError = asHttpClientError(error);
  if (!clientError) return "configuration_unknown";
  if (const auto status = clientError->status()) return "configuration_" + std::to_string(*status);
  return "configuration_" + std::string(httpErrorKindName(clientError->kind()));
}

}  // namespace

std::map<std::string, Task<ServiceConfigurationCallResult>>&
ServiceConfigurationApi::_configurationRequests() {
  static auto* requests = new std::map<std::string, Task<ServiceConfigurationCallResult>>();
  return *requests;
}

std::string ServiceConfigurationApi::requestKey(const AccountRequestScope& scope,
                                                int64_t generation, const ActiveService& service,
                                                const std::string& protocol, bool includeQr) {
  nlohmann::json key = nlohmann::json::array();
  key.push_back(scope.expectedAccountRevision());
  key.push_back(generation);
  key.push_back(scope.owner());
  if (scope.owner().empty()) key.push_back(scope.accessToken().value_or(""));
  key.push_back(service.id);
  key.push_back(service.configurationVersion ? nlohmann::json(*service.configurationVersion)
                                             : nlohmann::json());
  key.push_back(protocol);
  key.push_back(includeQr);
  return key.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Task<ServiceConfigurationCallResult> ServiceConfigurationApi::getServiceConfiguration(
    ActiveServicePtr service, std::string protocol, ServiceConfigurationArgs args) {
  const bool given = args.accountScope.has_value() || static_cast<bool>(args.isCurrent);
  const AccountRequestScope scope =
      args.accountScope ? *args.accountScope : MyAPI::captureAccountRequestScope();
  const int64_t generation = ActiveServicesCacheService::configurationGeneration();
  const OwnerTest callerTest = args.isCurrent;
  const auto callerHolds = [callerTest] {
    return !callerTest || callerTest() != std::optional<bool>(false);
  };
  const std::function<bool()> stillCurrent = [scope, generation, callerHolds] {
    return scope.isCurrent() &&
           ActiveServicesCacheService::configurationGeneration() == generation && callerHolds();
  };

  if (!service) co_return invalidReply();
  if (!service->configurationSummary) {
    if ((!args.accountScope || scope.isCurrent()) && callerHolds())
      co_return ServiceConfigurationCallResult::data(service);
    co_return superseded();
  }
  if (!stillCurrent()) co_return superseded();

  Task<ActiveServicePtr> lookup = ServiceConfigurationCache::get(scope.owner(), service, protocol,
                                                                 args.includeQr, stillCurrent);
  const ActiveServicePtr cached = co_await lookup;
  if (!stillCurrent()) co_return superseded();
  if (cached) co_return ServiceConfigurationCallResult::data(cached);

  const std::string key = requestKey(scope, generation, *service, protocol, args.includeQr);
  auto& requests = _configurationRequests();
  if (!given) {
    if (const auto it = requests.find(key); it != requests.end()) {
      const Task<ServiceConfigurationCallResult> shared = it->second;
      ServiceConfigurationCallResult result = co_await shared;
      if (!stillCurrent()) co_return superseded();
      co_return result;
    }
  }

  Task<ServiceConfigurationCallResult> load = _loadServiceConfiguration(
      service, protocol, args.includeQr, scope, scope.owner(), stillCurrent);
  if (!given && !load.done()) requests[key] = load;
  const auto forget = [&requests, key, state = load.state()] {
    const auto it = requests.find(key);
    if (it != requests.end() && it->second.state() == state) requests.erase(it);
  };
  std::optional<ServiceConfigurationCallResult> result;
  try {
    result.emplace(co_await load);
  } catch (...) {
    forget();
    throw;
  }
  forget();
  if (!stillCurrent()) co_return superseded();
  co_return std::move(*result);
}

Task<ServiceConfigurationCallResult> ServiceConfigurationApi::_loadServiceConfiguration(
    ActiveServicePtr service, std::string protocol, bool includeQr, AccountRequestScope scope,
    std::string owner, std::function<bool()> stillCurrent) {
  if (!stillCurrent()) co_return superseded();
  const CancelToken cancel;
  const ScopedTimer deadline = scheduler().after(
      configurationDeadline, [cancel] { cancel.cancel(kConfigurationDeadlineReason); });
  const std::function<bool()> live = [stillCurrent, cancel] {
    return stillCurrent() && !cancel.cancelled();
  };
  const auto late = [&stillCurrent] { return stillCurrent() ? timedOut() : superseded(); };
  const OwnerTest guard = [stillCurrent]() -> std::optional<bool> { return stillCurrent(); };
  const std::string url =
      MyAPI::currentBase() + "/services/" + encodeUriComponent(service->id) + "/configuration";
  QueryParameters query = {{"protocol", protocol}};
  if (includeQr) query.emplace_back("include_qr", "1");

  bool retried = false;
  std::optional<HttpResponse> response;
  std::exception_ptr error;
  for (;;) {
    if (!live()) co_return late();
    Options options;
    try {
      if (service->isFree()) {
        options = ActiveServicesApi::_freeAwareAccountOptions(scope, guard);
      } else {
        AccountOptionsArgs accountArgs;
        accountArgs.isCurrent = guard;
        options = MyAPI::_accountOptions(scope, std::move(accountArgs));
      }
    } catch (const std::exception&) {
      co_return late();
    }
    if (!retried) options.extra.setFlag(request_flag::kAuthRetryable);
    options.cancelToken = cancel;
    options.responseType = ResponseType::Text;

    response.reset();
    error = nullptr;
    try {
      Task<HttpResponse> sending = MyAPI::_client().request(url, std::move(options), {}, query);
      response = co_await sending;
    } catch (...) {
      rethrowIfCancelled();
      error = std::current_exception();
    }
    if (!live()) co_return late();
    if (!error) break;

    const HttpClientError* clientError = asHttpClientError(error);
    if (clientError && clientError->status() == std::optional<int>(401) && !retried) {
      Task<DataOrFailure<Nothing>> refreshing =
          MyAPI::_refreshAfter401(clientError->request(), live);
      const DataOrFailure<Nothing> refreshed = co_await refreshing;
      if (!live()) co_return late();
      if (refreshed.isSuccess()) {
        retried = true;
        continue;
      }
      MyAPI::_finishDeferredAuthError(clientError, nullptr);
    }
    break;
  }

  if (error) {
    if (!stillCurrent()) co_return superseded();
    const HttpClientError* clientError = asHttpClientError(error);
    kServiceConfigurationCallLog.info("request failed: {}", failureCode(error));
    if (staleCopyServes(clientError ? clientError->status() : std::nullopt)) {
      Task<ActiveServicePtr> lookup =
          ServiceConfigurationCache::get(owner, service, protocol, includeQr, stillCurrent, true);
      const ActiveServicePtr stale = co_await lookup;
      if (!stillCurrent()) co_return superseded();
      if (stale) co_return ServiceConfigurationCallResult::data(stale);
    }
    co_return ServiceConfigurationCallResult::failure(MyAPI::formatErrorForUser(error),
                                                      failureCauseOf(error), failureCode(error));
  }

  ServiceConfigurationCallResult read = readReply(*response, *service, protocol);
  if (!read.isSuccess()) co_return read;
  const ActiveServicePtr configured = *read.value();
  Task<void> storing = ServiceConfigurationCache::put(owner, configured, protocol, includeQr, live);
  co_await storing;
  if (!live()) co_return late();
  co_return ServiceConfigurationCallResult::data(configured);
}

}  // namespace quelvo
