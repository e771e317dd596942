#pragma once
// The trial's sign-in sheet: how a guest wants an account (Google, e-mail, or logging in to one
// they have) when keeping the tested route or taking the bonus session. It signs nobody in; it
// answers the choice, and the keep flow opens the matching page. While open it follows the
// engine: the countdown of a running trial, or the ended look once it is over.
#include <memory>
#include <optional>

#include "features/nopay/checkout/nopay_keep_flow.h"
#include "features/nopay/home/nopay_engine.h"
#include "features/nopay/ui/nopay_ui_events.h"
#include "foundation/task.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr const char* kNopayGoogleButtonAsset = "images/buttons/google.png";

struct NopaySigninBodyOptions {
  NopayEngine* engine = nullptr;
  std::shared_ptr<const NopaySigninCopy> copy;
};
// Closes its sheet with a NopaySigninChoice; keyed "nopay-signin".
Widget NopaySigninBody(NopaySigninBodyOptions options);

// The choice, or none when the user closed the sheet.
Task<std::optional<NopaySigninChoice>> showNopaySignin(BuildContext& context, NopayEngine& engine,
                                                       std::shared_ptr<const NopaySigninCopy> copy,
                                                       NpRegisterReason reason);

// Puts the trial's sheets and pages behind the keep flow's seams.
void installNopayKeepScreens();

}  // namespace quelvo
