#pragma once
// Checks on a page's lazy list in the headless tester: the places the accessibility tree gives
// its built rows, and a scroll to its end.
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "testing/widget_tester.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"

namespace quelvo::testing {

// (posinset, setsize) of the built rows of the page's longest list (by its set size; a page may
// hold short lists too, a row of chips), in tree order.
inline std::vector<std::pair<int, int>> listRowPlaces(WidgetTester& t) {
  std::vector<std::pair<int, int>> out;
  const SemanticsNode tree = collectSemantics(t.view());
  int longest = 0;
  for (auto* n : flattenSemantics(tree))
    if (n->data.role == SemanticsRole::listItem) longest = std::max(longest, n->data.setSize);
  for (auto* n : flattenSemantics(tree))
    if (n->data.role == SemanticsRole::listItem && n->data.setSize == longest)
      out.emplace_back(n->data.positionInSet, n->data.setSize);
  return out;
}

// Scrolls the list keyed list to its end until reached() holds, frame after frame: rows measured
// on the way move the end, as a thumb dragged to the bottom follows it.
inline bool scrollListToEnd(WidgetTester& t, const Key& list,
                            const std::function<bool()>& reached) {
  for (int frame = 0; frame < 30; ++frame) {
    Element* e = t.find(byKey(list));
    ScrollController* c = e ? scrollControllerOf(*e) : nullptr;
    if (!c) return false;
    c->jumpTo(c->maxExtent());
    t.pump();
    if (reached()) return true;
  }
  return false;
}

}  // namespace quelvo::testing
