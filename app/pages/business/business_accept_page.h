#pragma once
// The page a company invitation link opens: the invitation's preview with join and decline, the
// sign-in prompt while nobody is signed in, and "Later", which forgets the link on this device.
#include <string>

#include "widgets/element.h"

namespace quelvo {

Widget MakeBusinessAcceptPage(std::string token);

}  // namespace quelvo
