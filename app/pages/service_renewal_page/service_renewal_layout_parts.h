#pragma once
// Small pieces the renewal page's full page and sheet share.
#include <string>

#include "widgets/basic.h"

namespace quelvo {

// A text in a framed, filled box.
Widget ServiceRenewalPageNote(const std::string& text, Key key = {});
Widget ServiceRenewalHeading(const std::string& text);

}  // namespace quelvo
