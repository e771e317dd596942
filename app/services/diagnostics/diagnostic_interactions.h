#pragma once
// Feeds the UI diagnostics with what the user does, never with what is typed: every press over
// the application's views and every key-down is named by the control it reached ("button",
// "toggle", "text_field", "tappable") and recorded as a "ui_interaction", or only counted. The
// wrapper sees presses through a translucent listener and keys through the root's key observer,
// so nothing is taken from the views below.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "widgets/element.h"
#include "widgets/hit_path.h"

namespace quelvo {

class RootView;

inline constexpr size_t kDiagnosticPathMax = 24;

Widget DiagnosticInteractions(Widget child);

// Names controls from what lies under a point or holds the focus.
struct DiagnosticTapTarget {
  // Innermost first; only the first kDiagnosticPathMax entries count.
  static std::optional<std::string> fromPath(const std::vector<HitPathEntry>& path);
  // at is in root px.
  static std::optional<std::string> at(RootView& view, Offset at);
  static std::optional<std::string> focused(RootView& view);
  static bool focusedIsTextInput(RootView& view);
};

// The keys that move around rather than act or type.
const std::set<std::string>& diagnosticNavigationKeys();

}  // namespace quelvo
