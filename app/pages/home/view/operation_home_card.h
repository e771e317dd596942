#pragma once
// A busy service on home: its card in the card slot, the notice under its row in the location
// sheet, and the card key that home's dismissals and row notices follow.
#include "pages/home/view/home_view_seams.h"
#include "widgets/basic.h"

namespace quelvo {

class HomePageState;

// Signed in, a service selected, a card key for it and that key not dismissed.
bool showOperationCard(HomePageState& home);

// The card for the selected service, or nothing.
Widget OperationHomeCard(const HomeCardArgs& args);

// Installs the card in home's card slot, the row notice and the card key.
void installOperationHomeViews();

}  // namespace quelvo
