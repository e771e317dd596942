#pragma once

namespace quelvo {

// Puts the pair entry's watch and selection migration into start-up, home and the fixer, and
// the entry's own texts into a refused order.
void installPairEntryNeighbours();

}  // namespace quelvo
