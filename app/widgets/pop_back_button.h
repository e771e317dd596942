#pragma once
#include "widgets/basic.h"

namespace quelvo {

// The bar's back arrow: closes the page `context` sits in.
Widget PopBackButton(BuildContext& context, Key key);

}  // namespace quelvo
