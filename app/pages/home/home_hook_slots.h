#pragma once
// The process-wide hooks a living home page offers the tray, pushes, the assistant and the engine.
// Each slot remembers which page filled it and only that page empties it, so a newer home page
// keeps its hooks when an older one goes away. While no home page lives the slots are empty.
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/active_service.h"
#include "models/vpn_protocol_type.h"
#include "services/my_api/account_request_scope.h"

namespace quelvo {

// The assistant's named arguments to its protocol switch: its confirmed action's still-wanted
// test, and where it receives the switch's ownership test and its pending-attempt cancel.
struct OskelSwitchArgs {
  std::function<bool()> originIsCurrent;
  std::function<void(std::function<bool()>)> onOwnershipCaptured;
  std::function<void(std::function<void()>)> onPendingCancellationCaptured;
};

class HomeHookSlots {
 public:
  using SelectFromPush = std::function<Task<bool>(std::string serviceId)>;
  // The id, the caller's account scope and its still-wanted test.
  using SelectOwnedFromPush = std::function<Task<bool>(
      std::string serviceId, AccountRequestScope scope, std::function<bool()> stillWanted)>;
  using SwitchProtocol =
      std::function<Task<bool>(ActiveService service, VPNProtocolType protocol, OskelSwitchArgs)>;
  using SelectedServiceId = std::function<std::optional<std::string>()>;

  template <class F>
  struct Slot {
    F fn;
    const void* owner = nullptr;

    void publish(const void* by, F value) {
      fn = std::move(value);
      owner = by;
    }
    // Empties the slot only while `by` still holds it.
    void clearIfOwned(const void* by) {
      if (owner != by) return;
      fn = nullptr;
      owner = nullptr;
    }
  };

  static HomeHookSlots& instance();
  static void resetForTest();

  Slot<SelectFromPush> pushSelectVpnHook;
  Slot<SelectOwnedFromPush> pushSelectOwnedVpnHook;
  Slot<SwitchProtocol> oskelSwitchProtocolHook;
  Slot<SelectedServiceId> oskelSelectedServiceIdHook;
  // Which page filled the engine's selection slot (the slot itself is the engine's).
  const void* homeSelectedServiceOwner = nullptr;
  // Which page bound the tray.
  const void* trayOwner = nullptr;
};

}  // namespace quelvo
