#pragma once
// Puts the free tariff where its neighbours call it: the engine's free allocation, home's free
// events and takeover, the text of a free connect failure and the list position of the saved
// free service.
namespace quelvo {

void installFreeVpnNeighbours();

}  // namespace quelvo
