#pragma once
// The gift pages by route, the home header's gift button once the gifts page is there, and the
// root's redeem page for a link's pending code.
namespace quelvo {

class PageRegistry;

void installGiftPages(PageRegistry& pages);
void installGiftNeighbours();

}  // namespace quelvo
