#pragma once
// The automatic fixer's card in home's card slot: offered for the selected service from the
// trigger's reason.
#include <optional>

#include "features/autofix/autofix_trigger.h"
#include "pages/home/view/home_view_seams.h"
#include "widgets/basic.h"

namespace quelvo {

struct AutofixCardOffer {
  bool connectFailure = false;
  bool fromServer = false;  // the card_shown reason "server"
};

// Whether the card shows for this reason: connect failures always, a dead tunnel only while it is
// up and dead in this connection.
std::optional<AutofixCardOffer> autofixCardOffer(const ActiveService& service,
                                                 std::optional<AutofixTriggerReason> reason,
                                                 bool tunnelUp);

// The card for the selected service, or nothing; a busy service leaves it to its own card.
Widget AutofixHomeCard(const HomeCardArgs& args);
// Installs the card in home's card slot.
void installAutofixHomeCard();

}  // namespace quelvo
