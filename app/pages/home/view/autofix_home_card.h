#pragma once
// The automatic fixer's card in home's card slot: offered for the selected service from the
// trigger's reason, ahead of the suspended and split-exit cards already chained there.
#include <optional>

#include "features/autofix/autofix_trigger.h"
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

// The card the slot shows now, else the earlier chain's; reads the home page above it.
Widget AutofixHomeCard(std::function<Widget()> earlier);
// Installs the card over home's card seam.
void installAutofixHomeCard();

}  // namespace quelvo
