#pragma once
// Where a signed-out user signs in: e-mail and password, and the alternatives (QR code, approval on
// another device, Google in the browser). Closes itself with true once signed in.
#include <optional>
#include <string>

#include "widgets/element.h"

namespace quelvo {

inline constexpr const char* kLoginPageRoute = "Login Page";
inline constexpr const char* kLoginApprovalWaitRoute = "Login Approval Wait";
inline constexpr const char* kLoginQrRoute = "Login via QR Code";

// Only google starts anything on this platform.
enum class LoginAutoStart { apple, google };

class LoginPage : public StatefulWidget {
 public:
  std::optional<std::string> initialEmail;
  std::optional<LoginAutoStart> autoStart;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "LoginPage"; }
};
// The login page's arguments under kLoginPageRoute: an e-mail to fill in, a sign-in to start.
struct LoginPageArgs {
  std::optional<std::string> initialEmail;
  std::optional<LoginAutoStart> autoStart;
};

Widget MakeLoginPage(std::optional<std::string> initialEmail = std::nullopt,
                     std::optional<LoginAutoStart> autoStart = std::nullopt);

}  // namespace quelvo
