#pragma once
// The signed-in user deletes the account: the subscriptions that keep billing outside the
// account, the proof the backend asks for, a native confirmation, and on success a notice and the
// result true (signed out).
#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

// The stores' subscription pages (outside pages).
inline constexpr const char* kAppStoreSubscriptionsUrl =
    "https://apps.apple.com/account/subscriptions";
inline constexpr const char* kGooglePlaySubscriptionsUrl =
    "https://play.google.com/store/account/subscriptions";

Widget MakeDeleteAccountPage();

}  // namespace quelvo
