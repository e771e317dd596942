#pragma once
// The pieces of the protocol picker under the ring: the closed picker's label, the disabled
// entries of protocols that need a reinstall, the closed-state items and the reaction to a pick.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/active_service.h"
#include "models/vpn_protocol_type.h"
#include "widgets/element.h"

namespace quelvo {

// One line in #789BDD; the premium protocol shows "QuelvoVPN" over its badge.
Widget selectedProtocolLabel(VPNProtocolType protocol);

// None without a service or for a Kestrix-only one; otherwise the protocols needing a reinstall
// that the service allows and this platform runs, in display order.
std::vector<VPNProtocolType> reinstallMenuProtocols(const ActiveService* service,
                                                    const std::set<std::string>& offered,
                                                    bool kestrixOnly);
Widget reinstallMenuItem(VPNProtocolType protocol);

// One item per menu entry, in menu order: the available protocols with an empty item after the
// first leadingCount of them (where the menu puts its divider), then the reinstall entries.
Widgets protocolPickerClosedItems(const std::vector<VPNProtocolType>& available,
                                  size_t leadingCount,
                                  const std::vector<VPNProtocolType>& reinstall);

struct ProtocolPickHooks {
  // setting_changed with the setting and its value.
  std::function<void(const std::string& setting, const std::string& value)> settingChanged;
  std::function<Task<void>(VPNProtocolType)> customerPicksProtocol;
};
// A pick of nothing is ignored; another protocol than the selected one is reported first.
Task<void> pickProtocol(std::optional<VPNProtocolType> picked,
                        std::optional<VPNProtocolType> selected, ProtocolPickHooks hooks);

}  // namespace quelvo
