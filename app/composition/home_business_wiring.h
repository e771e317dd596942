#pragma once

namespace quelvo {

// Home's side of the company state: it starts it, follows it, refreshes it with the services,
// on resume and when a company service it does not know shows up.
void installHomeBusinessNeighbours();

}  // namespace quelvo
