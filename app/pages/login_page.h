#pragma once
// Where a signed-out user signs in: e-mail and password, and the alternatives (QR code, approval on
// another device, Google in the browser). Closes itself with true once signed in.
#include <optional>
#include <string>

#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

class LoginPage : public StatefulWidget {
 public:
  std::optional<std::string> initialEmail;
  std::optional<LoginAutoStart> autoStart;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "LoginPage"; }
};
Widget MakeLoginPage(std::optional<std::string> initialEmail = std::nullopt,
                     std::optional<LoginAutoStart> autoStart = std::nullopt);

}  // namespace quelvo
