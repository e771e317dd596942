#pragma once
// The links that wait in preferences for the root object to open them: a business invitation (the
// gift code is GiftLinks', the share token ShareLinks'). Its link handler replaces this seam with
// its own once it exists.
namespace quelvo {

void installPendingLinkStartupSeams();

}  // namespace quelvo
