#pragma once
// Whether an element was really visible after the last frame: mounted, its route current, laid
// out with a non-zero size, not hidden by an ancestor (offstage, zero opacity, clipped away) and
// inside the window. Notices count an impression only when all hold.
#include "widgets/key.h"

namespace quelvo {

class Element;

struct VisibilityFacts {
  bool mounted = false;
  bool routeCurrent = false;
  bool nonZeroSize = false;
  bool notHidden = false;
  bool withinWindow = false;
  Rect rect;  // root coordinates
  bool visible() const {
    return mounted && routeCurrent && nonZeroSize && notHidden && withinWindow;
  }
};

VisibilityFacts visibilityFacts(const Element* e);
VisibilityFacts visibilityFacts(const GlobalKey& key);

}  // namespace quelvo
