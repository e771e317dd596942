#pragma once
// The ground of the trial's bordered cards: the palette's surface, its border and round corners.
#include "widgets/basic.h"

namespace quelvo {

BoxDecoration npCardDecoration(double radius);

}  // namespace quelvo
