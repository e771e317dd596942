#pragma once
// A service's split scheme as lines: where the split connects, then one line per exit with its
// mark, in the interface language.
#include <string>
#include <vector>

#include "models/location_split_config.h"
#include "services/split_routing/split_exits.h"
#include "widgets/element.h"

namespace quelvo {

struct SplitSchemeLinesOptions {
  Key key;
  SplitExits exits;
  std::vector<TrafficPreset> presets;  // names the rule lines
};
Widget SplitSchemeLines(SplitSchemeLinesOptions options);

// The texts SplitSchemeLines draws: the header, then one text per line.
std::vector<std::string> splitSchemeTexts(const SplitExits& exits,
                                          const std::vector<TrafficPreset>& presets);

}  // namespace quelvo
