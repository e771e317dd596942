/*
 * Binds the operations of the settings page to their default implementations. Small adapters fit
 * the seam signatures to the API calls, the constructor installs them, and callers reach the one
 * table of the process through serverOperationSeams().
 */
#include "pages/settings/server_operation_seams.h"

#include <memory>

#include "services/my_api/change_ip_api.h"
#include "services/my_api/service_api.h"
#include "services/my_vpn/vpn_configuration_apply_attempt.h"
#include "utils/process_instance.h"

namespace quelvo {
namespace {

Task<DataOrFailure<Nothing>> redeploy(AccountRequestScope scope, OwnerTest isCurrent,
                                      std::string id) {
  return ServiceApi::redeployService(std::move(scope), std::move(isCurrent), std::move(id));
}
// The id comes first here but last in redeploy, so the arguments cannot be passed on alike.
Task<DataOrFailure<IpFamilyPreference>> ipFamily(std::string id, AccountRequestScope scope,
                                                 OwnerTest isCurrent) {
  return ServiceApi::getIpFamily(
      std::move(id), {.accountScope = std::move(scope), .isCurrent = std::move(isCurrent)});
}
Task<bool> reconnect(std::string id, ApplyAttemptPtr attempt, int64_t intentRevision) {
  ReconnectArgs args;
  args.configurationApply = std::move(attempt);
  // The reconnect is told which intent revision the redeploy started from.
  args.expectedIntentRevision = intentRevision;
  return MyVPN::reconnectIfActive(std::move(id), std::move(args));
}
Task<bool> disconnect() { return MyVPN::disconnect(); }
// Ignores the share id and answers with a failure without sending a request.
Task<DataOrFailure<Nothing>> leaveShare(int64_t) {
  co_return DataOrFailure<Nothing>::failure(UserText::translated("unexpected_error"));
}
Task<ChangeIpResult> changeIp(std::string id) {
  return ChangeIpApi::changeServiceIp(std::move(id));
}

}  // namespace

// disconnect and leaveShare are also names of members, which hide the functions above inside this
// constructor; the ::quelvo:: prefix selects the functions.
ServerOperationSeams::ServerOperationSeams()
    : redeployService("MyAPI::redeployService", redeploy),
      getIpFamily("MyAPI::getIpFamily", ipFamily),
      reconnectAfterRedeploy("MyVPN::reconnectIfActive", reconnect),
      disconnect("MyVPN::disconnect", ::quelvo::disconnect),
      leaveShare("MyAPI::leaveShare", ::quelvo::leaveShare),
      changeServiceIp("MyAPI::changeServiceIp", changeIp) {}

ServerOperationSeams& serverOperationSeams() { return processInstance<ServerOperationSeams>(); }

// Renews the whole table, so one call covers whichever seams a test has replaced.
void ServerOperationSeams::resetForTest() { renewProcessInstance<ServerOperationSeams>(); }

}  // namespace quelvo
