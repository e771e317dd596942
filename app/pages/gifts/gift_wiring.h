#pragma once
// The gift pages by route, and the home header's gift button once the gifts page is there.
namespace quelvo {

class PageRegistry;

void installGiftPages(PageRegistry& pages);
void installGiftNeighbours();

}  // namespace quelvo
