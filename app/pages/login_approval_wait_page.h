#pragma once
// The requesting device's page of sign-in by login approval: it asks the account's signed-in
// devices to approve, shows the code (or the number to pick) they must match, counts the request's
// life down and polls until it is approved, denied or expired. Closes with true once signed in,
// false when the user goes back to the password.
#include <cstdint>
#include <string>

#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

class LoginApprovalWaitPage : public StatefulWidget {
 public:
  std::string email;  // as typed, already trimmed
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "LoginApprovalWaitPage"; }

  // A new device secret: 32 secure random bytes, base64url without "=" (43 characters).
  static std::string _newSecret();
  // Seconds left as "m:ss" (150 -> "2:30", 5 -> "0:05"); a negative count shows "0:00".
  static std::string _clock(int64_t remaining);
};
Widget MakeLoginApprovalWaitPage(std::string email);

}  // namespace quelvo
