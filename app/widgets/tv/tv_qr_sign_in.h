#pragma once
// Sign-in by QR code: starts a device link, shows the QR code of its address and its short code,
// polls until a signed-in device approves or denies it, and renews the link by itself when it
// expires. A wide card for the TV login page, or a plain card inside the QR sign-in page.
#include <functional>
#include <string>

#include "widgets/element.h"

namespace quelvo {

enum class QrSignInLayout { page, tv };

Widget MakeTvQrSignIn(std::function<void()> onSignedIn, std::string deviceName,
                      QrSignInLayout layout, int renewal = 0);

}  // namespace quelvo
