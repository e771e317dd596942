// Opening the location split editor: the configuration, the preset catalogue and the services,
// each loaded only while the opener's test holds, then the editor itself.
#include <nlohmann/json.hpp>

#include "pages/split/location_split_page.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/location_split_api.h"
#include "services/my_api/state_error.h"
#include "utils/page_registry.h"

namespace quelvo {
namespace {

// Reads the configuration's or the catalogue's "data"; any other shape is an error.
LocationSplitConfig configOf(const nlohmann::json& reply) {
  const auto data = reply.find("data");
  if (data == reply.end() || !data->is_object())
    throw StateError("Invalid split tunneling response");
  return LocationSplitConfig::fromJson(RecordJson(*data));
}

std::vector<TrafficPreset> presetsOf(const nlohmann::json& reply) {
  const auto data = reply.find("data");
  if (data == reply.end() || !data->is_array())
    throw StateError("Invalid split tunneling response");
  std::vector<TrafficPreset> out;
  for (const auto& item : *data) {
    if (!item.is_object()) throw StateError("Invalid split tunneling response");
    out.push_back(TrafficPreset::fromJson(RecordJson(item)));
  }
  return out;
}

}  // namespace

Task<std::optional<LocationSplitPageArgs>> loadLocationSplitEditor(
    AccountRequestScope scope, std::function<bool()> isCurrent) {
  auto holds = [&isCurrent] { return !isCurrent || isCurrent(); };
  auto configRead = LocationSplitApi::locationSplitRequest("", scope, isCurrent);
  const nlohmann::json configReply = co_await configRead;
  if (!holds()) co_return std::nullopt;
  LocationSplitConfig config = configOf(configReply);
  auto presetsRead = LocationSplitApi::locationSplitRequest("/presets", scope, isCurrent);
  const nlohmann::json presetsReply = co_await presetsRead;
  if (!holds()) co_return std::nullopt;
  std::vector<TrafficPreset> catalog = presetsOf(presetsReply);
  ActiveServicesArgs servicesArgs;
  servicesArgs.accountScope = scope;
  servicesArgs.isCurrent = [isCurrent]() -> std::optional<bool> {
    return !isCurrent || isCurrent();
  };
  auto servicesRead = ActiveServicesApi::getActiveServices(servicesArgs);
  const DataOrFailure<ActiveServiceList> services = co_await servicesRead;
  if (!holds()) co_return std::nullopt;
  if (!services.isSuccess()) throw StateError(services.message()->display());
  LocationSplitPageArgs args;
  args.savedEntryServiceId = config.entryServiceId;
  args.config = std::make_shared<LocationSplitConfig>(std::move(config));
  args.services = services.value().value_or(ActiveServiceList{});
  args.catalogPresets = std::move(catalog);
  args.scope = scope;
  args.isCurrent = isCurrent;
  co_return args;
}

Task<std::optional<LocationSplitConfig>> openLocationSplitRoutes(
    BuildContext& context, std::function<bool()> isCurrent,
    std::function<void(const std::any&)> onServiceSettingsResult, AccountRequestScope scope) {
  // The opener's element may go during the loads; its navigator's lifetime token says whether
  // the page can still be pushed (the opener's test covers its own view).
  NavigatorState* navigator = navigatorOf(context);
  if (!navigator) co_return std::nullopt;
  const Alive shown = navigator->alive();
  auto loading = loadLocationSplitEditor(scope, isCurrent);
  std::optional<LocationSplitPageArgs> args = co_await loading;
  if (!args || !shown || (isCurrent && !isCurrent())) co_return std::nullopt;
  args->onServiceSettingsResult = std::move(onServiceSettingsResult);
  auto pushed = pages().openOn(*navigator, kLocationSplitPageRoute, *args);
  const std::any answer = co_await pushed;
  if (const auto* saved = std::any_cast<LocationSplitConfig>(&answer)) co_return *saved;
  co_return std::nullopt;
}

}  // namespace quelvo
