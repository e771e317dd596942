#pragma once
// The visual pieces of program groups: a program's icon (or a placeholder while it loads or when
// there is none) and the card of one group on the location split page.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/app_route_preset.h"
#include "services/page_route_args.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr double kAppIconRadiusShare = 0.22;
inline constexpr double kAppIconPlaceholderShare = 0.8;
inline constexpr size_t kAppPresetCardChips = 4;

Widget MakeAppRouteIcon(std::string packageName, double size, AppIconLoader loadIcon);

struct AppRoutePresetCardArgs {
  AppRoutePreset preset;
  Widget destinationField;
  std::function<void()> onEdit;    // none: disabled
  std::function<void()> onDelete;  // none: disabled
  AppIconLoader loadIcon;
};
// The group's card, keyed by the group's id.
Widget AppRoutePresetCard(AppRoutePresetCardArgs args);

// The library's own switch: programs of a desktop rather than phone apps.
bool _programs();

}  // namespace quelvo
