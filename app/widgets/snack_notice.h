#pragma once
// A text in a snack bar that reports itself as a shown notice.
#include <functional>
#include <optional>
#include <string>

#include "widgets/snack_bar.h"

namespace quelvo {

// Shows `text` on `bars` under `key`, reported as a snack bar notice of `reason` and `severity`
// ("error", "warning" or "info").
void showSnackNotice(SnackBarHostState& bars, Key key, std::string reason, std::string severity,
                     std::string text);

// An error a page reports in a snack bar while its moment lasts: it counts as shown only while
// `stillCurrent` holds; `screen` and `identity` tell one report from the next where given.
struct SnackErrorNotice {
  std::string reason;
  std::string text;
  std::function<bool()> stillCurrent;
  std::optional<std::string> screen, identity;
};

// Shows the error on `bars` under `key`, its text white at 14.
void showSnackError(SnackBarHostState& bars, Key key, SnackErrorNotice notice);

// The snack bars of the page `context` sits in, else the app's; null where there are none.
SnackBarHostState* nearestSnackBars(BuildContext& context);

}  // namespace quelvo
