/*
 * Builds the entries of a protocol menu and its closed state, and reacts to a choice.
 * reinstallMenuProtocols narrows the candidates to what the service and platform accept, and its
 * result has the form protocolPickerClosedItems takes for the end of its list. Those closed items
 * are drawn by selectedProtocolLabel, while reinstallMenuItem draws the two-line menu entry.
 * pickProtocol works apart from the widgets, through its hooks, and no state is kept here between
 * calls.
 */
#include "widgets/home/ring/ring_protocol_picker.h"

#include "localization/translations.h"
#include "services/my_vpn/protocols/protocol_status.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/basic.h"
#include "widgets/home/status/service_badges.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

constexpr Color kReinstallText = Color::rgb(0x5E6F8F);

}  // namespace

Widget selectedProtocolLabel(VPNProtocolType protocol) {
  const TextStyle style{.size = 14, .color = signal_colors::quietBlue};
  if (protocol == VPNProtocolType::quelvoKestrix)
    return Column(
        {Text("QuelvoVPN", {.style = style, .maxLines = 1, .scaleDown = true}), KestrixBadge()},
        {.mainAxisSize = MainAxisSize::min, .spacing = 2});
  return Text(std::string(displayLabel(protocol)),
              {.style = style, .maxLines = 1, .scaleDown = true});
}

std::vector<VPNProtocolType> reinstallMenuProtocols(const ActiveService* service,
                                                    const std::set<std::string>& offered,
                                                    bool kestrixOnly) {
  std::vector<VPNProtocolType> out;
  // Must come before the loop, which dereferences service.
  if (!service || kestrixOnly) return out;
  for (VPNProtocolType p : reinstallRequiredProtocols(*service, offered))
    if (service->allowsVpnProtocol(wireName(p)) &&
        VPNProtocolFactory::isProtocolSupportedOnCurrentPlatform(p))
      out.push_back(p);
  return out;
}

Widget reinstallMenuItem(VPNProtocolType protocol) {
  return Column(
      {Text(std::string(displayLabel(protocol)), {.style = {.size = 14, .color = kReinstallText}}),
       Text(tr(kProtocolReinstallRequiredKey), {.style = {.size = 11, .color = kReinstallText}})},
      {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min});
}

Widgets protocolPickerClosedItems(const std::vector<VPNProtocolType>& available,
                                  size_t leadingCount,
                                  const std::vector<VPNProtocolType>& reinstall) {
  Widgets items;
  for (size_t i = 0; i < available.size(); ++i) {
    items.push_back(selectedProtocolLabel(available[i]));
    // With three available protocols, a leadingCount of 2 and one reinstall entry, the result has
    // five items, the third one empty. A leadingCount of 0 or above the available count adds no
    // empty item.
    if (i + 1 == leadingCount) items.push_back(SizedBox(0, 0));
  }
  for (VPNProtocolType p : reinstall) items.push_back(selectedProtocolLabel(p));
  return items;
}

Task<void> pickProtocol(std::optional<VPNProtocolType> picked,
                        std::optional<VPNProtocolType> selected, ProtocolPickHooks hooks) {
  if (!picked) co_return;
  // An unset selection differs from any pick and is reported too. Without a settingChanged hook
  // the event goes to AppActionEvents.
  if (picked != selected) {
    if (hooks.settingChanged)
      hooks.settingChanged("protocol", std::string(wireName(*picked)));
    else
      AppActionEvents::setting("protocol", std::string(wireName(*picked)));
  }
  // Runs even when the pick equals the current selection; the comparison above guards the report
  // alone. hooks is taken by value, so it stays alive in the coroutine while the task is awaited.
  if (hooks.customerPicksProtocol) {
    auto picking = hooks.customerPicksProtocol(*picked);
    co_await picking;
  }
}

}  // namespace quelvo
