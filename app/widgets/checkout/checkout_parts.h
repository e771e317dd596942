#pragma once
// The pieces several checkout sheets and cards draw alike: a full-width sheet button and the
// bordered dark card around a column of rows.
#include <functional>
#include <string>

#include "widgets/basic.h"

namespace quelvo {

// A 48-high full-width button: filled in the checkout accent, or outlined.
Widget CheckoutSheetButton(const std::string& key, std::string label, bool filled,
                           std::function<void()> onPressed);

// The checkout card: rows stacked eight apart on the card colour inside a thin border.
Widget CheckoutCardColumn(EdgeInsets padding, Widgets rows);

}  // namespace quelvo
