#pragma once
// The building blocks the location split page's view files share.
#include <optional>
#include <string>

#include "widgets/basic.h"
#include "widgets/text.h"

namespace quelvo {

// A flat dark card; a border colour highlights it.
Widget splitCard(Widgets children, Key key = {}, std::optional<Color> border = std::nullopt,
                 double spacing = 8);
// An icon, a title and an optional trailing element.
Widget splitTitle(IconData icon, const std::string& text, Widget trailing = nullptr);
Widget splitMuted(const std::string& text, double size = 14);
Widget splitPill(const std::string& text, Color color, Key key = {});
// The border of a card or tile that can be chosen: thicker and in the accent once chosen.
BorderSide splitChoiceBorder(bool chosen);
// The domestic-direct preset card's title (a check once active) and subtitle.
Widget splitRuDirectCardContent(bool active, Widget trailing = nullptr);

}  // namespace quelvo
