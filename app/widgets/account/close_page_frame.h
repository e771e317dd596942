#pragma once
// The account frame of a page opened from a link: no title, and a close icon as the leading
// button.
#include <functional>

#include "widgets/element.h"

namespace quelvo {

Widget ClosePageFrame(Key key, Key closeKey, std::function<void()> onClose, Widgets children);

}  // namespace quelvo
