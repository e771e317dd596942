#pragma once
// OskelTrigger: the assistant's launcher at the leading side of home's app bar: a pill with the
// animated avatar, "Ask Oskel" and an arrow or sparkle, and a badge counting the replies that
// arrived while the panel was closed. A tap opens or closes the panel and, the first time, loads
// the history. It owns no data: it reads oskelController().
#include <memory>
#include <string>

#include "widgets/element.h"

namespace quelvo {

// The badge's text: the count below 10, else "9+".
std::string oskelBadgeText(int count);
// The badge's accessible label: its translation, else "New replies from Oskel".
std::string oskelBadgeLabel();

Widget MakeOskelTrigger();

}  // namespace quelvo
