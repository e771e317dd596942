#pragma once
// The titled bar of a page opened over another, with the back arrow that closes it, and the stack
// that lays such a bar over the page's body.
#include <string>

#include "widgets/basic.h"

namespace quelvo {

// The bar titled `title` whose back arrow (keyed `backKey`) closes the page `context` sits in.
Widget BackTitleBar(BuildContext& context, const std::string& title, Key backKey,
                    bool centerTitle = true);

// `body` filling the page with `bar` over its top.
Widget BarOverBody(Widget body, Widget bar);

}  // namespace quelvo
