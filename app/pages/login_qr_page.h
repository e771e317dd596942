#pragma once
// The page of sign-in by QR code: the QR sign-in card with a short explanation. Closes with true
// once signed in, false when the user goes back.
#include "widgets/element.h"

namespace quelvo {

Widget MakeLoginQrPage();

}  // namespace quelvo
