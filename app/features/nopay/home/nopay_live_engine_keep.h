#pragma once
// What the live engine's keep operations read beyond the engine's parts: the install identity
// (for the carry-over proof) and the signed-in account's key (for the test cart). The boot's
// install key and account key unless a test gives others.
#include <functional>
#include <string>

#include "features/nopay/identity/nopay_identity.h"
#include "features/nopay/models/nopay_error.h"
#include "foundation/task.h"

namespace quelvo {

struct NopayKeepSources {
  std::function<Task<NopayDeviceIdentity>()> identity;
  // "" while signed out.
  std::function<std::string()> accountKey;

  static NopayKeepSources& current();
  static void resetForTest();
};

// A refusal to keep the trial because another account holds it: "unauthorized" with the detail
// "other_account", or with a status that says the trial is linked.
bool nopayOtherAccount(const NopayError& error, bool linked);

}  // namespace quelvo
