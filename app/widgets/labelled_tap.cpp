#include "widgets/labelled_tap.h"

#include <utility>

#include "widgets/basic.h"
#include "widgets/semantics.h"

namespace quelvo {

Widget LabelledTap(LabelledTapOptions o) {
  const bool on = o.enabled.value_or(true);
  return Semantics({.role = SemanticsRole::button,
                    .label = o.label,
                    .selected = o.selected,
                    .enabled = o.enabled,
                    .merge = true,
                    .onPress = o.onTap,
                    .child = GestureDetector({.key = std::move(o.key),
                                              .onTap = std::move(o.onTap),
                                              .mouseCursor = on ? "pointer" : "",
                                              .enabled = o.enabled,
                                              .label = std::move(o.label),
                                              .child = std::move(o.child)})});
}

Widget LabelledTap(Key key, std::string label, std::function<void()> onTap, Widget child) {
  return LabelledTap({.key = std::move(key),
                      .label = std::move(label),
                      .onTap = std::move(onTap),
                      .child = std::move(child)});
}

}  // namespace quelvo
