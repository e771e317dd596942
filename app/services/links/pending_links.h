#pragma once
// The links that wait in preferences for the root object to open them: a gift code, a business
// invitation, a device link code (five minutes) and a share token. Their link handlers replace
// these seams with their own once they exist.
namespace quelvo {

void installPendingLinkStartupSeams();

}  // namespace quelvo
