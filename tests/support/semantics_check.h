#pragma once
// What a screen reader would stumble on in a painted page: a control it can reach but not name, a
// switch or checkbox that does not say whether it is on, and two controls side by side with the
// same name (three "Delete" buttons with no card around each to say which is which). Each fault
// names the page, the key of the control (the innermost keyed widget around it) and its role.
#include <functional>
#include <string>
#include <vector>

#include "widgets/element.h"
#include "widgets/root_view.h"
#include "widgets/semantics.h"

namespace quelvo::testing {

inline bool reachableControl(const SemanticsData& d) {
  if (d.role == SemanticsRole::text) return false;
  return d.focusable || d.onPress || d.onFocus || d.role == SemanticsRole::textField;
}

inline bool needsState(SemanticsRole r) {
  return r == SemanticsRole::switchButton || r == SemanticsRole::checkBox ||
         r == SemanticsRole::radioButton || r == SemanticsRole::toggleButton;
}

// The key of the smallest keyed element whose rectangle holds r, or "(no key)".
inline std::string keyAround(RootView& view, const Rect& r) {
  std::string key = "(no key)";
  double best = -1;
  const double slack = 1;
  std::function<void(Element&)> walk = [&](Element& e) {
    const Rect g = e.globalRect();
    const bool holds = g.x <= r.x + slack && g.y <= r.y + slack &&
                       g.x + g.width >= r.x + r.width - slack &&
                       g.y + g.height >= r.y + r.height - slack;
    const auto& k = e.widget()->key;
    if (holds && !k.value().empty()) {
      const double area = g.width * g.height;
      if (best < 0 || area <= best) best = area, key = k.value();
    }
    e.visitChildren(walk);
  };
  if (auto* root = view.rootElement()) walk(*root);
  return key;
}

// The faults of the tree view paints now; page names it in each line.
inline std::vector<std::string> semanticsFaults(RootView& view, const std::string& page) {
  const SemanticsNode tree = collectSemantics(view);
  std::vector<std::string> faults;
  auto fault = [&](const SemanticsNode& n, const std::string& what) {
    faults.push_back(page + ": " + what + " (key " + keyAround(view, n.rect) + ", role " +
                     semanticsRoleName(n.data.role) + ")");
  };
  std::function<void(const SemanticsNode&)> visit = [&](const SemanticsNode& parent) {
    std::vector<const SemanticsNode*> seen;
    for (const auto& c : parent.children) {
      const auto& d = c.data;
      if (reachableControl(d)) {
        if (d.label.empty()) fault(c, "a control without a name");
        if (needsState(d.role) && !d.checked)
          fault(c, "a " + std::string(semanticsRoleName(d.role)) + " without a state");
        if (!d.label.empty()) {
          for (const SemanticsNode* s : seen)
            if (s->data.label == d.label) {
              fault(c, "a second control named \"" + d.label +
                           "\" beside the first, no group between them");
              break;
            }
          seen.push_back(&c);
        }
      }
      visit(c);
    }
  };
  visit(tree);
  return faults;
}

}  // namespace quelvo::testing
