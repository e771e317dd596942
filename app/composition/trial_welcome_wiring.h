#pragma once
// The trial welcome, its offer loaders and the cancel and protocol dialogs in the seams of the
// home screen, the purchase entry and the recurring subscriptions page.
namespace quelvo {

void installTrialWelcomeWiring();

}  // namespace quelvo
