#pragma once
// Turning a gift code into a VPN service: the public card for anybody, then (signed in) the
// country and city, the activation and its confirmation. A code that does not normalise is still
// asked for as it was received: the backend answers for it.
#include <functional>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "widgets/element.h"

namespace quelvo {

class GiftRedeemPage : public StatefulWidget {
 public:
  explicit GiftRedeemPage(std::string c) : code(std::move(c)) {}
  std::string code;  // as received

  // Run after an activation, not awaited; by default the services list is refreshed.
  static std::function<Task<void>()> refreshVpnList;
  // The pause between tries while the backend says the activation is pending.
  static Duration pendingRetryEvery;
  static void resetForTest();

  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "GiftRedeemPage"; }
};
Widget MakeGiftRedeemPage(std::string code);

}  // namespace quelvo
