#pragma once
// The two-tab switch of the sharing pages (outgoing and incoming shares, a service or the whole
// account): the tabs side by side on a tinted track, the chosen one filled in the share accent.
#include <functional>
#include <string>

#include "widgets/element.h"

namespace quelvo {

// A tab showing content, read out as label; the fill follows selected.
Widget ShareTab(Key key, bool selected, const std::string& label, Widget content,
                std::function<void()> onTap);
Widget ShareTabs(Widgets tabs, Key key = {});

}  // namespace quelvo
