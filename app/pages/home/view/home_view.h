#pragma once
// The home screen's view: draws the page from the home state on every build; every tap calls an
// operation of the home page or opens a page.
#include "widgets/element.h"

namespace quelvo {

class HomePageState;

Widget MakeHomeView(HomePageState* home);
// Opens the location sheet at the suspended services (from a card inside the home view).
void showHomeSuspendedSection(BuildContext& context);

}  // namespace quelvo
