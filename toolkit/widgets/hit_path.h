#pragma once
// What lies under a point, for diagnostics: the semantics nodes of the landed tree that contain
// it, innermost first, each with what it offers. The focused element's chain reads the same way.
#include <optional>
#include <string>
#include <vector>

#include "widgets/geometry.h"
#include "widgets/semantics.h"

namespace quelvo {

class RootView;

struct HitPathEntry {
  SemanticsRole role = SemanticsRole::none;
  std::string label;
  std::optional<bool> checked;  // a check box's or a switch's state (toggled)
  bool tap = false, longPress = false, textEditing = false, focused = false;
  // A tappable area found on its own that reports no state of a control (controls report
  // whether they are enabled): it offers a tap but is no button.
  bool bareTapArea = false;
  Rect rect;  // root px
};

std::vector<HitPathEntry> hitPathAt(RootView& view, Offset at);
// The same at the point where the last press began (empty when there was none).
std::vector<HitPathEntry> hitPathAtLastPointerDown(RootView& view);
// The focused element and its ancestors, innermost first (empty when nothing has focus).
std::vector<HitPathEntry> focusedRenderChain(RootView& view);

}  // namespace quelvo
