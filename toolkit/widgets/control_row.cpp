/*
 * Makes one Semantics node from the row's options; title, subtitle, callback and child are moved
 * out of the by-value copy.
 */
#include "widgets/control_row.h"

namespace quelvo {

Widget ControlRow(ControlRowOptions o) {
  // Taken before onToggle is moved below, since a moved-from std::function has no specified
  // content.
  const bool enabled = static_cast<bool>(o.onToggle);
  return Semantics({.role = o.role,
                    .label = std::move(o.title),
                    .description = std::move(o.subtitle),
                    .checked = o.checked,
                    .enabled = enabled,
                    .onPress = std::move(o.onToggle),
                    .child = std::move(o.child)});
}

}  // namespace quelvo
