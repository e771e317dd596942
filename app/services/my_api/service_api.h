#pragma once
// The calls that act on one VPN service of the account or read facts about it: renewal facts,
// cancellation (or deletion of a still unpaid one), redeploy, the entry city of a paired service,
// the IP family, and the protocol catalogue (which belongs to no account). Account calls go
// through MyAPI::_callerAccountRequest; none of them throws.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/task.h"
#include "models/ip_family_preference.h"
#include "models/service_entry_cities.h"
#include "models/service_renewal_info.h"
#include "models/vpn_protocol_catalog.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

struct ServiceCallArgs {
  std::optional<AccountRequestScope> accountScope;  // captured at the call when absent
  OwnerTest isCurrent;
};

struct CancelServiceArgs {
  std::optional<AccountRequestScope> accountScope;
  std::optional<std::string> comment;
  OwnerTest isCurrent;
  bool pendingOrder = false;  // "delete-pending" instead of "cancel"
  std::optional<std::string> reason;
};

class ServiceApi {
 public:
  // GET "/services/<id>/renewal-info".
  static Task<DataOrFailure<ServiceRenewalInfo>> getServiceRenewalInfo(std::string serviceId,
                                                                       AccountRequestScope scope,
                                                                       OwnerTest isCurrent);
  // POST "/services/<id>/cancel" (or "/delete-pending"): the backend's own message, or "".
  static Task<DataOrFailure<std::string>> cancelSubscriptionService(int64_t serviceId,
                                                                    CancelServiceArgs args = {});
  // The text of a refused cancellation's "error_code", or none (the generic text applies).
  static std::optional<UserText> cancelServiceErrorText(std::string_view errorCode);
  // POST "/services/<id>/redeploy" without a body.
  static Task<DataOrFailure<Nothing>> redeployService(AccountRequestScope scope,
                                                      OwnerTest isCurrent, std::string serviceId);
  // The body refuses because a restart of the server is already running.
  static bool _isRestartRunningRefusal(const nlohmann::json& body);
  // GET "/services/<id>/entry-cities".
  static Task<DataOrFailure<ServiceEntryCitiesState>> getServiceEntryCities(
      std::string serviceId, ServiceCallArgs args = {});
  // POST "/services/<id>/entry-city" {"city": trimmed, lower-cased}. A refusal with the code
  // "entry_city_cooldown" carries the seconds to wait (int64_t) as details when it is known.
  static Task<DataOrFailure<ChangeEntryCityResult>> changeServiceEntryCity(
      std::string serviceId, std::string city, ServiceCallArgs args = {});
  // GET "/services/<id>/ip-family".
  static Task<DataOrFailure<IpFamilyPreference>> getIpFamily(std::string serviceId,
                                                             ServiceCallArgs args = {});
  // GET "/protocols"; a 404 answers the built-in WireGuard catalogue.
  static Task<DataOrFailure<VpnProtocolCatalog>> getProtocolCatalog();
  static VpnProtocolCatalog _builtInProtocolCatalog();
};

}  // namespace quelvo
