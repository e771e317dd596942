#pragma once
// The reminder scheduler and the suspended notice's dismissals in their neighbours' seams: the
// start-up's refresh, home's services and sign-out, home's suspended notice and the checkout
// notices' pending checkout.
namespace quelvo {

void installReminders();

}  // namespace quelvo
