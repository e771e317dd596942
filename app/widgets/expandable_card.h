#pragma once
// A card with a tappable header that shows or hides its body; it starts collapsed unless told.
#include <string>

#include "widgets/basic.h"
#include "widgets/text.h"

namespace quelvo {

struct ExpandableCardOptions {
  Key key;
  IconData icon;
  std::string title;
  std::string subtitle;
  Widgets children;  // the body, shown while expanded
  bool initiallyExpanded = false;
  Color background = Color::argb(0xFF162238);
  Color accent = Color::argb(0xFF6FA0FF);
};

Widget ExpandableCard(ExpandableCardOptions options);

}  // namespace quelvo
