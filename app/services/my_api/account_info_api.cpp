// AccountInfoApi::getAccountInfo: the account's record and the fan-out of its server switches.
#include "services/my_api/account_info_api.h"

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "localization/translations.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/state_error.h"
#include "services/my_api/success_envelope.h"

namespace quelvo {
namespace {

constexpr const char* kCheckoutReasons = "store_catalog_failed,current_storefront";

using AccountInfoCallResult = DataOrFailure<AccountInfo>;

AccountInfoCallResult superseded(FailureCause cause = {}) {
  return AccountInfoCallResult::failure(
      UserText::translated(std::string(TrKey("account_superseded"))), std::move(cause),
      kAccountSuperseded);
}

AccountInfoCallResult sessionExpired() {
  return AccountInfoCallResult::failure(
      UserText::translated(std::string(TrKey("session_expired_sign_in_again"))));
}

// Each receiver is handed the revision the account was loaded under and ignores stale values.
void applyServerSwitches(const AccountInfo& info, int64_t revision) {
  const auto& h = AccountInfoApi::switchHooks();
  if (h.checkoutAbLabel) h.checkoutAbLabel(info.checkoutAb, revision);
  if (h.ruSbpV1Default) h.ruSbpV1Default(info.ruSbpV1Default, revision);
  if (h.vpnStatusDesign && !info.vpnStatusDesign.empty())
    h.vpnStatusDesign(info.vpnStatusDesign, revision);
  if (h.updateBannerEnabled) h.updateBannerEnabled(info.updateBannerEnabled, revision);
  if (h.inviteBannerEnabled) h.inviteBannerEnabled(info.inviteBannerEnabled, revision);
  if (h.businessBannerEnabled) h.businessBannerEnabled(info.businessBannerEnabled, revision);
  if (h.happConnectPolicy) {
    h.happConnectPolicy(info.allowsGatewayCheckout(), info.happConnectEnabled,
                        info.happMultiRouteX2Enabled, revision);
  }
  if (h.trialAtCheckout) h.trialAtCheckout(info.trialAtCheckout, revision);
  if (h.networkCountry) h.networkCountry(info.networkCountry, revision);
}

AccountInfoCallResult mapError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const AccountRefreshFailed& e) {
    return AccountInfoCallResult::failure(
        e.message ? *e.message
                  : UserText::translated(std::string(TrKey("unauthorized_please_try_again"))),
        failureCauseOf(error));
  } catch (const HttpClientError& e) {
    if (const auto status = e.status())
      return AccountInfoCallResult::failure(MyAPI::_getErrorMessage(*status),
                                            failureCauseOf(error));
    return AccountInfoCallResult::failure(MyAPI::formatErrorForUser(error), failureCauseOf(error));
  } catch (const std::exception& e) {
    return AccountInfoCallResult::failure(UserText::of(e.what()), failureCauseOf(error));
  } catch (...) {
    return AccountInfoCallResult::failure(
        UserText::translated(std::string(TrKey("unexpected_error"))), failureCauseOf(error));
  }
}

Task<AccountInfoCallResult> accountInfoCall(AccountInfoArgs args) {
  const AccountRequestScope scope =
      args.accountScope ? *args.accountScope : MyAPI::captureAccountRequestScope();
  const int64_t revision = scope.expectedAccountRevision();
  const OwnerTest callerTest = args.isCurrent;
  const std::function<bool()> current = [scope, callerTest] {
    return scope.isCurrent() && (!callerTest || callerTest().value_or(true));
  };
  if (!current()) co_return superseded();
  // The store checkout context adds no headers on this desktop; the check stays for its wait.
  HttpHeaders checkoutHeaders;
  if (args.forCheckout && !current()) co_return sessionExpired();

  HttpHeaders headers;
  headers.set("X-Checkout-Reasons", kCheckoutReasons);
  if (args.reviewPrompt) headers.set("X-Review-Prompt", "1");
  for (const auto& [name, value] : checkoutHeaders.lines()) headers.set(name, value);

  std::optional<HttpResponse> response;
  std::exception_ptr error;
  try {
    CallerRequestArgs request;
    request.headers = std::move(headers);
    request.isCurrent = [current]() -> std::optional<bool> { return current(); };
    auto sent = MyAPI::_callerAccountRequest(MyAPI::currentBase() + "/account/info", scope,
                                             std::move(request));
    response = co_await sent;
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  if (error) {
    if (!current()) co_return superseded(failureCauseOf(error));
    co_return mapError(error);
  }

  const nlohmann::json& body = response->data();
  const bool accepted = response->status == 200 && successData(body) != nullptr;
  if (!accepted)
    co_return AccountInfoCallResult::failure(bodyMessageOr(body, TrKey("unexpected_error")),
                                             *response);
  if (!current()) co_return sessionExpired();
  AccountInfo info = AccountInfo::fromJson(body["data"]);
  applyServerSwitches(info, revision);
  co_return AccountInfoCallResult::data(std::move(info));
}

}  // namespace

UserText bodyMessageOr(const nlohmann::json& body, std::string_view fallbackKey) {
  if (body.is_object()) {
    const auto it = body.find("message");
    if (it != body.end() && !it->is_null())
      return UserText::of(it->is_string() ? it->get<std::string>() : it->dump());
  }
  return UserText::translated(std::string(fallbackKey));
}

Task<DataOrFailure<AccountInfo>> AccountInfoApi::getAccountInfo(AccountInfoArgs args) {
  // A plain function around the coroutine: callers may pass a braced temporary.
  return accountInfoCall(std::move(args));
}

AccountSwitchHooks& AccountInfoApi::switchHooks() { return accountCallsState().switches; }

}  // namespace quelvo
