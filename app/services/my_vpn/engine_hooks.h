#pragma once
// What the daemon-backed engine asks of its neighbours: the account scope and session hand-over of
// the backend client, the blocked-site notices of the premium protocol and the company activity
// notice. Each is a replaceable function; the defaults are what this engine needs when the
// neighbour has nothing to add (no session, no notice, version 0).
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/task.h"
#include "services/my_vpn/scoped_slot.h"

namespace quelvo {

// The account request scope captured at the start of a connect. `handle` is the neighbour's own
// record, opaque here.
struct EngineScope {
  std::function<bool()> isCurrent;
  std::shared_ptr<const void> handle;
};

// A pending blocked-site notice descriptor of a premium start. `handle` is the notice service's
// own.
struct BlockNoticeDescriptor {
  nlohmann::ordered_json configuration;  // sent as "block_notice_configuration"
  std::shared_ptr<const void> handle;
};
using BlockNoticePtr = std::shared_ptr<const BlockNoticeDescriptor>;

struct LinuxDaemonEngineHooks {
  std::function<EngineScope()> captureScope;
  // Hands the account's tokens to the daemon; true when it accepted them.
  std::function<Task<bool>()> syncDaemonSession;
  // A descriptor for a premium start, or none.
  std::function<Task<BlockNoticePtr>(const EngineScope& scope, std::function<bool()> isCurrent,
                                     const std::string& configText, const std::string& serviceId)>
      prepareBlockNotice;
  std::function<void(const BlockNoticePtr&, const nlohmann::json& receipt)> blockNoticeReady;
  std::function<void(const BlockNoticePtr&)> retireBlockNotice;
  // The company activity notice version accepted for the service under the current account.
  std::function<int64_t(const std::string& serviceId)> companyActivityVersion;

  static LinuxDaemonEngineHooks defaults();
};

LinuxDaemonEngineHooks& linuxDaemonEngineHooks();

// Restores the defaults when it ends (tests change single members in between).
using ScopedEngineHooks = ScopedSlot<LinuxDaemonEngineHooks, linuxDaemonEngineHooks>;

}  // namespace quelvo
