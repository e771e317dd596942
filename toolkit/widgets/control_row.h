#pragma once
// A row that is itself one control for assistive technologies: a switch, checkbox or radio beside
// its title (and subtitle) reads as one node named by the title and described by the subtitle,
// with the labelled-by and described-by relations pointing at the row's own texts.
//
//   ControlRow({.title = tr("split_tunneling"), .checked = on, .onToggle = flip, .child = row})
#include <functional>
#include <string>

#include "widgets/basic.h"
#include "widgets/semantics.h"

namespace quelvo {

struct ControlRowOptions {
  SemanticsRole role = SemanticsRole::switchButton;
  std::string title, subtitle;
  bool checked = false;
  std::function<void()> onToggle;  // none: the row is disabled
  Widget child;                    // the row as painted, its switch included
};
Widget ControlRow(ControlRowOptions options);

}  // namespace quelvo
