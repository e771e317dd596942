#pragma once
// A page for a pending link whose own page does not exist yet: its name and a way back.
#include <string>

#include "widgets/element.h"

namespace quelvo {

Widget PlaceholderLinkPage(std::string routeName);

}  // namespace quelvo
