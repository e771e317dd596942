/*
 * Waits for the login page and folds its optional answer into a bool, an empty one counting as
 * false.
 */
#include "pages/open_sign_in.h"

#include <optional>

#include "utils/app_routes.h"
#include "utils/page_registry.h"

namespace quelvo {

Task<bool> openSignIn(BuildContext& context) {
  Task<std::optional<bool>> signingIn = pages().openFor<bool>(context, kLoginPageRoute);
  const std::optional<bool> signedIn = co_await signingIn;
  co_return signedIn == true;
}

}  // namespace quelvo
