#pragma once
// The program group editor: the group's name, its mode and the ticked programs. It answers the
// edited group from its done button, or nothing when left by the back action; it stores nothing.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/app_route_preset.h"
#include "pages/split/location_split_apps_cards.h"
#include "services/page_route_args.h"
#include "services/split_routing/linux_programs.h"
#include "utils/app_routes.h"
#include "widgets/element.h"
#include "widgets/text_field.h"

namespace quelvo {

class AppRoutePresetEditorPage : public StatefulWidget {
 public:
  explicit AppRoutePresetEditorPage(AppRoutePresetEditorArgs a) : args(std::move(a)) {}
  AppRoutePresetEditorArgs args;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "AppRoutePresetEditorPage"; }
};
Widget MakeAppRoutePresetEditorPage(AppRoutePresetEditorArgs args);

class AppRoutePresetEditorPageState : public State<AppRoutePresetEditorPage> {
 public:
  struct ProgramRow {
    std::string key;
    std::string label;
    bool operator==(const ProgramRow&) const = default;
  };

  void initState() override;
  Widget build(BuildContext& context) override;

  Task<void> _reloadApps();
  void _toggleSystemApps(bool on);
  std::vector<ProgramRow> _rows() const;
  void _tick(const ProgramRow& row, bool on);
  void _done();
  bool picked(const std::string& key) const;

  TextEditingController _name;
  std::vector<std::string> _picked;  // in the order first ticked
  std::optional<std::vector<std::string>> _pickedAtOpen;
  std::map<std::string, std::string> _labels;
  std::optional<std::vector<InstalledAppInfo>> _apps;
  std::string _query;
  bool _pickRequired = false;
  bool _showSystemApps = false;
  std::optional<std::string> _selectedMode;

 private:
  const AppRoutePresetEditorArgs& args() const { return widget().args; }
  Widget _row(const ProgramRow& row);
  Widget _bottomBar();
};

}  // namespace quelvo
