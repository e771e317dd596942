#pragma once
// The parts of the protocol ports page: status banners, the intro card, sections, protocol rows
// and the bar of pending changes. Pure functions of their arguments.
#include <functional>
#include <string>

#include "models/protocol_ports.h"
#include "pages/settings/protocol_ports/protocol_ports_page.h"
#include "widgets/basic.h"

namespace quelvo::ports_view {

// polls / maxPolls, held between 0.06 and 0.95.
double applyingProgress(int polls, int maxPolls);

// The applying, done or slow banner; nothing for idle.
Widget StatusBanner(ApplyStatus status, int polls, int maxPolls, bool reconnected);
Widget IntroCard(int customCount);
Widget Section(const std::string& title, Widgets rows);

struct ProtocolRowArgs {
  const ProtocolPorts* protocol = nullptr;
  std::string serviceId;
  bool kestrixExtraSupported = false;
  bool pending = false;
  bool applying = false;
  std::function<void()> onTap;  // none while the page is not editable
};
Widget ProtocolRow(ProtocolRowArgs args);

Widget PendingBar(std::size_t count, std::function<void()> onApply);

}  // namespace quelvo::ports_view
