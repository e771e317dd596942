#pragma once
// The confirming button of a dialog card: the primary button across the card's whole width.
#include <functional>
#include <string>

#include "widgets/element.h"

namespace quelvo {

Widget DialogConfirmButton(Key key, std::string text, std::function<void()> onPressed);

}  // namespace quelvo
