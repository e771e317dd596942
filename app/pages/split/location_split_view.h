#pragma once
// The building blocks the split pages' view files share (the location split page and the split
// tunneling settings).
#include <functional>
#include <optional>
#include <string>

#include "models/split_tunnel_preset.h"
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
// A preset's chip keyed keyPrefix + its id; one without onSelected cannot be chosen now.
Widget splitPresetChip(const std::string& keyPrefix, const SplitTunnelPreset& preset,
                       std::function<void()> onSelected);
// The quick presets' label over their chips.
Widget splitQuickPresets(Key key, Widgets chips);

}  // namespace quelvo
