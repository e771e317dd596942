#pragma once
// Puts the free tariff where its neighbours call it: home's free events, the text of a free
// connect failure and the list position of the saved free service.
namespace quelvo {

void installFreeVpnNeighbours();

}  // namespace quelvo
