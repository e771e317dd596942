#pragma once
// The page on which a custom traffic preset is composed or edited: a name, a list of targets
// (domains, wildcard domains, addresses and networks) checked when saved, a format help and quick
// chips that add a built-in preset's targets. It closes with the preset, or with nothing.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/location_split_config.h"
#include "models/split_tunnel_preset.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "widgets/element.h"
#include "widgets/text_field.h"

namespace quelvo {

inline constexpr size_t kCustomPresetMaxTargets = 4096;
inline constexpr int kCustomPresetNameMax = 120;

class CustomPresetPage : public StatefulWidget {
 public:
  CustomPresetPage(std::optional<TrafficPreset> p, std::function<void()> d)
      : preset(std::move(p)), onDelete(std::move(d)) {}
  std::optional<TrafficPreset> preset;  // the preset edited; none for a new one
  std::function<void()> onDelete;       // given exactly when a preset is
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "CustomPresetPage"; }
};
Widget MakeCustomPresetPage(std::optional<TrafficPreset> preset, std::function<void()> onDelete);

// The targets text split at runs of white space, commas and semicolons, each piece normalised,
// repeats dropped (the first keeps its place).
std::vector<std::string> customPresetLines(const std::string& text);

class CustomPresetPageState : public State<CustomPresetPage> {
 public:
  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  std::vector<std::string> lines() const { return customPresetLines(targets_.text()); }
  // The first line that is not a valid target.
  std::optional<std::string> invalidLine() const;
  // Checks both fields; when they pass, closes with the preset.
  void _save();
  void _applyChip(const SplitTunnelPreset& preset);

  TextEditingController& nameController() { return name_; }
  TextEditingController& targetsController() { return targets_; }
  std::optional<std::string> nameError;
  std::optional<std::string> targetsError;

 private:
  Widget _formatHelp();
  Widget _chips();
  TextEditingController name_;
  TextEditingController targets_;
};

}  // namespace quelvo
