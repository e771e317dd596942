#pragma once
// A busy service on home: its card in the card slot (ahead of the fixer's, the suspended and the
// split-exit cards), the notice under its row in the location sheet, and the card key that home's
// dismissals and row notices follow.
#include <functional>

#include "widgets/basic.h"

namespace quelvo {

class HomePageState;

// Signed in, a service selected, a card key for it and that key not dismissed.
bool showOperationCard(HomePageState& home);

// The card the slot shows now, else the earlier chain's; reads the home page above it.
Widget OperationHomeCard(std::function<Widget()> earlier);

// Installs the card over home's card seam, the row notice and the card key.
void installOperationHomeViews();

}  // namespace quelvo
