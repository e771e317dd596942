#pragma once
// The full-width accent button at the foot of the flow-B and flow-C pages. Without an action it
// takes no taps but keeps its look, so a page can show it before it has anything to submit.
#include <functional>
#include <string>

#include "widgets/text.h"

namespace quelvo {

struct NopayBigButtonOptions {
  Key key;
  std::string text;
  std::function<void()> action;
  double height = 56;
  double radius = 16;
};
Widget NopayBigButton(NopayBigButtonOptions options);

}  // namespace quelvo
