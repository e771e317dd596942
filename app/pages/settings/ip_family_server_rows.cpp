#include "pages/settings/ip_family_server_rows.h"

#include "localization/translations.h"
#include "pages/settings/ip_family_section.h"
#include "services/my_api/active_services_api.h"
#include "services/page_route_args.h"
#include "utils/page_registry.h"
#include "widgets/app_icons.h"
#include "widgets/settings/settings_tiles.h"

namespace quelvo {
namespace {}  // namespace

Widget serverSettingsIpFamilyRow(const ActiveService& service, std::optional<bool> ipv6Enabled,
                                 std::function<void(const IpFamilyPreference&)> onChanged) {
  return MakeIpFamilySection({.serviceId = service.id,
                              .shared = service.isSharedVpn(),
                              .initialIpv6 = ipv6Enabled.value_or(service.ipv6Enabled),
                              .onChanged = std::move(onChanged)});
}

Widget serverSettingsProtocolFilesButton(BuildContext& context, ActiveServicePtr service) {
  BuildContext* at = &context;
  return SettingsGroupCard(
      {SettingsRow({.key = Key("open-protocol-config-files"),
                    .icon = app_icons::folder,
                    .title = tr("protocol_config_files"),
                    .onTap = [at, service] {
                      spawn(pages().open(*at, kProtocolConfigFilesRoute,
                                         ProtocolConfigsPageArgs{.service = service}),
                            "protocol files page");
                    }})});
}

Task<std::optional<std::optional<std::string>>> liveIpv6AddressOf(std::string serviceId) {
  ActiveServicesArgs args;
  args.includeFree = true;
  Task<DataOrFailure<ActiveServiceList>> asking =
      ActiveServicesApi::getActiveServices(std::move(args));
  const DataOrFailure<ActiveServiceList> list = co_await asking;
  if (!list.isSuccess()) co_return std::nullopt;
  if (!list.value()) co_return std::nullopt;
  for (const ActiveServicePtr& s : *list.value()) {
    if (s && s->id == serviceId) co_return std::optional<std::optional<std::string>>(s->ipv6);
  }
  co_return std::nullopt;
}

}  // namespace quelvo
