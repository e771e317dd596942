#pragma once
// The start the e-mail forms (login and sign-up) share once their fields passed the checks.
#include "services/my_api/my_api.h"
#include "widgets/auth/apple_sign_in_flow.h"

namespace quelvo {

// Clears the page's error, turns it busy and hands back the new attempt the page owns.
AuthenticationAttemptPtr beginEmailAttempt(GoogleSignInPage& page);

}  // namespace quelvo
