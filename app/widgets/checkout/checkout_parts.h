#pragma once
// The pieces several checkout sheets, cards and dialogs draw alike: a full-width sheet button, the
// "change" link and the dark card around a column of rows.
#include <functional>
#include <optional>
#include <string>

#include "widgets/basic.h"
#include "widgets/checkout/checkout_colors.h"

namespace quelvo {

// A full-width button: filled in the checkout accent, or outlined.
Widget CheckoutSheetButton(const std::string& key, std::string label, bool filled,
                           std::function<void()> onPressed, double height = 48);

// The accent "change" link beside a chosen order or route.
Widget CheckoutChangeButton(const std::string& key, std::function<void()> onPressed);

// How a checkout card or dialog frames its rows.
struct CheckoutCardLook {
  Key key;
  std::optional<double> maxWidth;
  EdgeInsets padding;
  EdgeInsets margin;
  BorderRadius radius;
  BorderSide border;  // none unless given
  double spacing = 0;
  Color fill = checkout_colors::card;
};
// The rows stretched across the card, as high as they need.
Widget CheckoutCard(Widgets rows, CheckoutCardLook look);

// The checkout card: rows stacked eight apart on the card colour inside a thin border.
Widget CheckoutCardColumn(EdgeInsets padding, Widgets rows);

}  // namespace quelvo
