#pragma once

namespace quelvo {

// The editor's split exit pieces from the split exits module, and the home's missing-exit card
// opening the editor.
void installLocationSplitNeighbours();

}  // namespace quelvo
