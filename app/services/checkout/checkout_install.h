#pragma once
// The checkout kit puts itself into its neighbours: the trial-at-checkout answer of the account
// information, and the payment window and order link of the Happ upgrade.
namespace quelvo {

void installCheckout();

}  // namespace quelvo
