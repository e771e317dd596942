#pragma once
// The backend client's part of the start-up: the reconnect hold's HTTP overrides, the API hooks and
// session, the trust anchors, the API and site endpoint restores and choices, the session restore,
// the back-off and the health and token calls.
namespace quelvo {

void installApiStartupSeams();

}  // namespace quelvo
