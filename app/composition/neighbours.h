#pragma once
// The start-up's neighbours put their behaviour into its seams, each module in its own install
// function. The entry runs them in order before the start-up; a new neighbour adds its install
// here and changes nothing in the start-up.
namespace quelvo {

void installNeighbours();

}  // namespace quelvo
