#pragma once
// The built-in quick presets of domains and networks, in three constant tables.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo {

struct SplitTunnelPreset {
  std::string id;
  std::string nameKey;               // translation key
  std::string descriptionKey;        // translation key
  std::vector<std::string> targets;  // domains, wildcard domains or networks
};

// The relay rules page's preset dialog.
const std::vector<SplitTunnelPreset>& generalSplitTunnelPresets();
// The relay rules page and the custom preset page.
const std::vector<SplitTunnelPreset>& russianSplitTunnelPresets();
// The location split page's one-click presets.
const std::vector<SplitTunnelPreset>& oneClickSplitTunnelPresets();

// General, then Russian, then one-click: the first preset with that id.
std::optional<SplitTunnelPreset> findSplitTunnelPreset(std::string_view id);

}  // namespace quelvo
