#pragma once
// The one-line button, and the choice sheet it opens, that narrows the home service list to one
// source. Only the list changes; the selection and the connection stay.
#include <functional>
#include <string>

#include "models/active_service.h"
#include "widgets/element.h"

namespace quelvo {

struct VpnSourceFilterOptions {
  Key key;
  ActiveServiceList services;
  std::string source = "all";  // the chosen key
  bool includeFree = false;    // home offers a free VPN that is not among the services
  std::function<void(const std::string&)> onChanged;
  bool compact = false;
};
class VpnSourceFilter : public StatefulWidget {
 public:
  explicit VpnSourceFilter(VpnSourceFilterOptions o) : o(std::move(o)) {}
  VpnSourceFilterOptions o;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "VpnSourceFilter"; }
};
Widget MakeVpnSourceFilter(VpnSourceFilterOptions options);

// The built-in label of a source (Russian for "ru", else English); company is the company's name.
std::string vpnSourceLabel(const std::string& key, const std::string& language,
                           const std::string& company);
// How many VPNs an option covers.
int vpnSourceCount(const std::string& key, const ActiveServiceList& services, bool includeFree);

// Where a chosen source is recorded ("setting_changed"); tests replace it.
using VpnSourceRecorder = std::function<void(const std::string& setting, const std::string& value)>;
VpnSourceRecorder& vpnSourceRecorder();

}  // namespace quelvo
