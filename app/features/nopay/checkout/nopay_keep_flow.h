#pragma once
// The keep flow of one trial flow object: what it holds while the tested route is sold (busy,
// the checkout under way, the switch to the paid service, a sign-in left unfinished). The keep
// action, the test cart, the checkout and the switch build on this state.
#include <memory>
#include <optional>
#include <string>

#include "features/nopay/flow_bc/nopay_keep_host.h"
#include "features/nopay/home/nopay_engine.h"
#include "features/nopay/ui/nopay_ui_events.h"
#include "foundation/notifier.h"
#include "foundation/task.h"

namespace quelvo {

// The sign-in copy a flow gives the trial's sign-in sheet.
struct NopaySigninCopy;
using NopaySigninCopyProvider = std::function<std::shared_ptr<const NopaySigninCopy>()>;

// How the current checkout was entered; the keep entry while idle.
struct NopayCartEntry {
  bool keep = true;
  std::string source = "nopay_keep";
  bool trial = false;
  bool oneTime = false;
  bool shared = false;
  std::function<Task<void>()> fallback;
};

class NopayKeepFlow {
 public:
  NopayKeepFlow(NopayEngine& engine, NopayKeepHost host);
  NopayKeepFlow(const NopayKeepFlow&) = delete;
  NopayKeepFlow& operator=(const NopayKeepFlow&) = delete;

  NopayEngine& engine;
  NopayKeepHost host;
  NopaySigninCopyProvider signinCopy;
  // A keep, a test-cart checkout, a bonus sign-in or the switch to the paid service runs.
  bool busy() const { return busyNotifier.value(); }
  ValueNotifier<bool> busyNotifier{false};
  bool trial = false;
  NopayCartEntry entry;
  // A checkout of the tested route was opened and its outcome is still awaited.
  bool checkoutOpened = false;
  // The switch to the paid service has begun; never cleared.
  bool switched = false;
  // Why a sign-in the user started and did not finish was asked.
  std::optional<NpRegisterReason> pendingReason;
  // The keep sequence in progress, which a second keep joins.
  std::optional<Task<void>> running;

  // The pending reason, cleared.
  std::optional<NpRegisterReason> takePendingKeepReason();
  NopayUiEvents& ui() { return engine.ui(); }
  void _setBusy(bool on) { busyNotifier.setValue(on); }
};

}  // namespace quelvo
