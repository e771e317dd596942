#pragma once
// A text in a snack bar that reports itself as a shown notice.
#include <string>

#include "widgets/snack_bar.h"

namespace quelvo {

// Shows `text` on `bars` under `key`, reported as a snack bar notice of `reason` and `severity`
// ("error", "warning" or "info").
void showSnackNotice(SnackBarHostState& bars, Key key, std::string reason, std::string severity,
                     std::string text);

// The snack bars of the page `context` sits in, else the app's; null where there are none.
SnackBarHostState* nearestSnackBars(BuildContext& context);

}  // namespace quelvo
