/*
 * Builds the default hooks and keeps the process-wide set, which starts as a copy of them and
 * stays changeable through the returned reference.
 */
#include "services/my_vpn/engine_hooks.h"

#include "features/business/corporate_activity_notice.h"
#include "services/my_api/my_api.h"

namespace quelvo {

LinuxDaemonEngineHooks LinuxDaemonEngineHooks::defaults() {
  LinuxDaemonEngineHooks h;
  // This scope stays current for good and has no handle.
  h.captureScope = [] { return EngineScope{[] { return true; }, nullptr}; };
  h.syncDaemonSession = [] { return readyTask(false); };
  h.prepareBlockNotice = [](const EngineScope&, std::function<bool()>, const std::string&,
                            const std::string&) { return readyTask(BlockNoticePtr()); };
  h.blockNoticeReady = [](const BlockNoticePtr&, const nlohmann::json&) {};
  h.retireBlockNotice = [](const BlockNoticePtr&) {};
  // The account revision is read at each call, so the answer follows a change of account.
  h.companyActivityVersion = [](const std::string& serviceId) {
    return CorporateActivityNotice::acceptedVersion(serviceId, MyAPI::accountRevision().value());
  };
  return h;
}

LinuxDaemonEngineHooks& linuxDaemonEngineHooks() {
  static LinuxDaemonEngineHooks hooks = LinuxDaemonEngineHooks::defaults();
  return hooks;
}

}  // namespace quelvo
