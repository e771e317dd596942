#pragma once
// What the redeploy, reinstall and delete operations of the server settings page reach outside
// the backend calls, one seam each: the reconnect after a redeploy, the disconnect before a
// deletion, leaving a share, and the change-location page. Tests `replace` a seam.
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/lifetime.h"
#include "foundation/task.h"
#include "models/ip_family_preference.h"
#include "pages/change_location/change_location_page.h"
#include "services/my_api/change_ip_api.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_vpn/my_vpn.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

struct ServerOperationSeams : SeamTable {
  // ServiceApi::redeployService and ::getIpFamily under the run's scope and full check.
  Seam<Task<DataOrFailure<Nothing>>(AccountRequestScope scope, OwnerTest isCurrent,
                                    std::string serviceId)>
      redeployService;
  Seam<Task<DataOrFailure<IpFamilyPreference>>(std::string serviceId, AccountRequestScope scope,
                                               OwnerTest isCurrent)>
      getIpFamily;
  // MyVPN::reconnectIfActive under the redeploy's apply attempt and its intent revision.
  Seam<Task<bool>(std::string serviceId, ApplyAttemptPtr attempt, int64_t intentRevision)>
      reconnectAfterRedeploy;
  Seam<Task<bool>()> disconnect;  // MyVPN::disconnect with its default source
  // MyAPI::leaveShare: "unexpected_error" until shares are left from this desktop.
  Seam<Task<DataOrFailure<Nothing>>(int64_t shareId)> leaveShare;
  Seam<Task<ChangeIpResult>(std::string serviceId)> changeServiceIp;  // ChangeIpApi's

  ServerOperationSeams();

  static void resetForTest();
};

ServerOperationSeams& serverOperationSeams();

// The settings page as its reinstall and delete operations see it (they live and die with it).
class ServerOperationPage {
 public:
  virtual ~ServerOperationPage() = default;
  virtual BuildContext& operationContext() = 0;
  virtual Alive operationAlive() const = 0;
  virtual void operationChanged(const std::function<void()>& change) = 0;  // setState
  virtual const ActiveServicePtr& operationService() const = 0;
};

}  // namespace quelvo
