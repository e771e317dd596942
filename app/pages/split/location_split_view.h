#pragma once
// The building blocks the location split page's view files share.
#include <optional>
#include <string>

#include "widgets/basic.h"
#include "widgets/text.h"

namespace quelvo {

// A flat dark card; a border colour highlights it.
Widget splitCard(Widgets children, Key key = {}, std::optional<Color> border = std::nullopt);
// An icon, a title and an optional trailing element.
Widget splitTitle(IconData icon, const std::string& text, Widget trailing = nullptr);
Widget splitMuted(const std::string& text, double size = 14);
Widget splitPill(const std::string& text, Color color, Key key = {});

}  // namespace quelvo
