/*
 * Turns the page busy before the flow cancels any earlier attempt and begins the new one.
 */
#include "widgets/auth/email_attempt_start.h"

#include <optional>

namespace quelvo {

AuthenticationAttemptPtr beginEmailAttempt(GoogleSignInPage& page) {
  page.authState().setState([&page] {
    page.setAuthError(std::nullopt);
    page.authBusy() = true;
  });
  return page.authFlow().beginOwnedAuthAttempt();
}

}  // namespace quelvo
