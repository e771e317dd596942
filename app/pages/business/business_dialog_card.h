#pragma once
// The card of the business dialogs (a company's reply, the consent to join a company).
#include "widgets/element.h"

namespace quelvo {

// The column in the dialog's card, centred; a tap on the card stays in it, so the barrier
// behind does not take it.
Widget BusinessDialogCard(Key key, double spacing, Widgets column);

}  // namespace quelvo
