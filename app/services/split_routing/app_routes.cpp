/*
 * Turns the stored presets into the program routes of one connect. appRoutesForConnect picks the
 * presets, appRouteCoreRoutes flattens them with excluded packages ahead of exits,
 * appRoutesToKnownExits drops exits that the services cache does not list, and
 * appRoutesForPlatform drops keys of another platform. The key test in appRouteKeyFits also
 * divides whole presets into this platform's part and the rest. Nothing is remembered between
 * calls, and order matters: the first claim on a package wins, with "direct" presets claiming
 * before exits.
 */
#include "services/split_routing/app_routes.h"

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "foundation/log.h"
#include "models/wire_name_table.h"
#include "services/split_routing/app_route_preset_store.h"

namespace quelvo {
namespace {

constexpr Logger kAppRoutesLog("APP ROUTES");
constexpr std::size_t kAndroidPackageMaxLength = 255;

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isWordChar(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

// The checks shared by the Android and Windows keys; Linux keys go through isLinuxAppRouteKey
// alone. The limit counts bytes, so a non-ASCII path reaches it with fewer characters.
bool fitsEveryPlatform(std::string_view key) {
  if (key.empty() || key.size() > kAppRouteKeyMaxBytes) return false;
  for (const char c : key) {
    if (c == ',' || c == '\n' || c == '\0') return false;
  }
  return true;
}

// "^[A-Za-z][A-Za-z0-9_]*(\.[A-Za-z0-9_]+)+$"
bool isAndroidPackageName(std::string_view key) {
  if (key.size() > kAndroidPackageMaxLength || key.empty() || !isAsciiLetter(key.front()))
    return false;
  std::size_t i = 1;
  while (i < key.size() && isWordChar(key[i])) ++i;
  std::size_t segments = 0;
  while (i < key.size()) {
    if (key[i] != '.') return false;
    // A segment starts after its dot and must move i on. "com.app" stops at 3, starts the segment
    // at 4 and ends at 7 with one segment; "com." starts at 4 and stays there, so it is refused,
    // and "com" is refused for having no segment.
    const std::size_t start = ++i;
    while (i < key.size() && isWordChar(key[i])) ++i;
    if (i == start) return false;
    ++segments;
  }
  return segments > 0;
}

using Labels = std::vector<std::pair<std::string, std::string>>;

// The part of a preset whose packages fit (or, with `fitting` false, do not fit) the platform.
std::optional<AppRoutePreset> presetPart(const AppRoutePreset& preset, AppRoutePlatform platform,
                                         bool fitting) {
  std::vector<std::string> packages;
  for (const auto& package : preset.packages) {
    if (appRouteKeyFits(package, platform) == fitting) packages.push_back(package);
  }
  // A preset without packages yields neither part, whichever value `fitting` has, so no part is
  // ever empty.
  if (packages.empty()) return std::nullopt;
  Labels labels;
  for (const auto& label : preset.labels) {
    if (appRouteKeyFits(label.first, platform) == fitting) labels.push_back(label);
  }
  AppRoutePreset part(preset.id, preset.name, std::move(packages), preset.destination,
                      std::move(labels));
  // The constructor does not take the mode, so it is copied by hand; without this line a split
  // preset would lose it.
  part.selectedMode = preset.selectedMode;
  return part;
}

std::optional<std::set<std::string>> knownExitIds(
    const std::optional<ActiveServiceList>& services) {
  // Nothing means the list is unknown and lets every route through later, while an empty set would
  // drop every route to a service id.
  if (!services) return std::nullopt;
  std::set<std::string> ids;
  for (const auto& service : *services) {
    if (service && splitDestinationReachable(*service)) ids.insert(service->id);
  }
  return ids;
}

constexpr MemberNames<4> kPlatformNames{"android", "windows", "linux", "unsupported"};

}  // namespace

std::string_view appRoutePlatformName(AppRoutePlatform platform) {
  return memberName(kPlatformNames, platform, "unsupported");
}

bool appRouteKeyFits(std::string_view key, AppRoutePlatform platform) {
  switch (platform) {
    case AppRoutePlatform::android:
      return fitsEveryPlatform(key) && isAndroidPackageName(key);
    case AppRoutePlatform::windows:
      // The empty key is refused first, which is what makes front() valid here. "C:\Apps\a.exe"
      // fits; "/opt/a\b" has a backslash but starts with "/", so it does not.
      return fitsEveryPlatform(key) && key.find('\\') != std::string_view::npos &&
             key.front() != '/';
    case AppRoutePlatform::linux:
      return isLinuxAppRouteKey(key);
    case AppRoutePlatform::unsupported:
      break;
  }
  return false;
}

AppRoutes appRoutesForPlatform(AppRoutes routes, AppRoutePlatform platform,
                               const std::function<void(std::size_t)>& onSkipped) {
  AppRoutes kept;
  kept.reserve(routes.size());
  for (const auto& route : routes) {
    if (appRouteKeyFits(route.key, platform)) kept.push_back(route);
  }
  if (kept.size() == routes.size()) return routes;
  if (onSkipped) onSkipped(routes.size() - kept.size());
  return kept;
}

std::vector<std::string> appRouteExcludedPackages(const std::vector<AppRoutePreset>& presets) {
  std::vector<std::string> excluded;
  std::unordered_set<std::string> seen;
  for (const auto& preset : presets) {
    if (preset.destination != "direct") continue;
    for (const auto& package : preset.packages) {
      if (seen.insert(package).second) excluded.push_back(package);
    }
  }
  return excluded;
}

AppRoutes appRouteExits(const std::vector<AppRoutePreset>& presets) {
  const auto excludedList = appRouteExcludedPackages(presets);
  // Seeding with the excluded packages lets "direct" win even when its preset comes later. With
  // exit s1 for {x, y}, then direct {y}, then exit s2 for {x, z}, the result is x to s1 and z to
  // s2.
  std::unordered_set<std::string> taken(excludedList.begin(), excludedList.end());
  AppRoutes exits;
  for (const auto& preset : presets) {
    const auto exit = preset.exitServiceId();
    if (!exit) continue;
    for (const auto& package : preset.packages) {
      if (taken.insert(package).second) exits.push_back({package, *exit});
    }
  }
  return exits;
}

AppRoutes appRouteCoreRoutes(const std::vector<AppRoutePreset>& presets) {
  AppRoutes routes;
  for (auto& package : appRouteExcludedPackages(presets))
    routes.push_back({std::move(package), "direct"});
  // The exits never hold an excluded package, so each key stays unique.
  for (auto& exit : appRouteExits(presets)) routes.push_back(std::move(exit));
  return routes;
}

std::vector<std::string> appRouteDestinations(const std::vector<AppRoutePreset>& presets,
                                              std::string_view entryServiceId) {
  std::vector<std::string> destinations;
  std::unordered_set<std::string> seen;
  for (const auto& preset : presets) {
    const auto exit = preset.exitServiceId();
    // Looks at presets, not at packages, so an exit is listed even when earlier presets already
    // claimed all its packages.
    if (!exit || *exit == entryServiceId) continue;
    if (seen.insert(*exit).second) destinations.push_back(*exit);
  }
  return destinations;
}

std::vector<AppRoutePreset> appRoutePresetsForPlatform(const std::vector<AppRoutePreset>& presets,
                                                       AppRoutePlatform platform) {
  std::vector<AppRoutePreset> kept;
  if (platform == AppRoutePlatform::unsupported) return kept;
  for (const auto& preset : presets) {
    if (auto part = presetPart(preset, platform, true)) kept.push_back(std::move(*part));
  }
  return kept;
}

// Complements appRoutePresetsForPlatform: a preset holding "com.app" and "C:\a.exe" gives the
// second to Windows and the first to this list, both parts under the same id.
std::vector<AppRoutePreset> appRoutePresetsForOtherPlatforms(
    const std::vector<AppRoutePreset>& presets, AppRoutePlatform platform) {
  std::vector<AppRoutePreset> others;
  for (const auto& preset : presets) {
    if (platform == AppRoutePlatform::unsupported) {
      others.push_back(AppRoutePreset::fromJson(preset.toJson()));
    } else if (auto part = presetPart(preset, platform, false)) {
      others.push_back(std::move(*part));
    }
  }
  return others;
}

bool splitDestinationReachable(const ActiveService& service) {
  if (!service.isGuest()) return true;
  return service.access == "guest" && !service.isCorporate();
}

AppRoutes appRoutesToKnownExits(AppRoutes routes,
                                const std::optional<std::set<std::string>>& knownIds) {
  if (!knownIds) return routes;
  AppRoutes kept;
  kept.reserve(routes.size());
  for (auto& route : routes) {
    // Only destinations that count as service ids are checked against the set; other values pass
    // through.
    if (AppRoutePreset::isServiceId(route.destination) && !knownIds->contains(route.destination))
      continue;
    kept.push_back(std::move(route));
  }
  return kept;
}

Task<AppRoutes> appRoutesForConnect(ActiveServicePtr service,
                                    std::optional<ActiveServiceList> cachedServices) {
  // Tested before anything is loaded, so a null or corporate service, or a platform without
  // program routing, never touches the preset store.
  if (!service || service->isCorporate() || !AppRoutePresetStore::_linuxApp())
    co_return AppRoutes{};
  AppRoutes routes;
  try {
    // A service another account shares routes only the programs its owner shared with it.
    const bool guest = service->access == "guest";
    std::vector<AppRoutePreset> presets;
    if (guest) {
      // With split tunneling off, a guest gets no routes; the account's own presets are not used
      // in its place.
      if (service->splitTunneling) presets = service->sharedAppPresets;
    } else {
      presets = co_await AppRoutePresetStore::instance().load();
      // The account's own presets come first; the service's shared ones step in only when none are
      // stored.
      if (presets.empty() && service->splitTunneling) presets = service->sharedAppPresets;
    }
    routes = appRouteCoreRoutes(presets);
    if (!guest) routes = appRoutesToKnownExits(std::move(routes), knownExitIds(cachedServices));
  } catch (const std::exception& e) {
    // A failure costs the connect its program routes, not the connect itself.
    kAppRoutesLog.debug("no routes for this connect: {}", e.what());
    co_return AppRoutes{};
  }
  const AppRoutePlatform platform = AppRoutePresetStore::platform();
  co_return appRoutesForPlatform(std::move(routes), platform, [platform](std::size_t skipped) {
    kAppRoutesLog.debug("skipped {} program preset(s) of another platform ({} here)", skipped,
                        appRoutePlatformName(platform));
  });
}

}  // namespace quelvo
