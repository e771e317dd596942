#pragma once
// The IP family card of a service: two switches, IPv4 and IPv6, within what the backend allows.
// A change is sent, then read back until the backend reports it in force; the service's tunnel
// is then reconnected. Loads that fail are retried silently a few times, and again after the
// application comes back. The last known families of each service are kept for the process.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/ip_family_preference.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/ip_family_api.h"
#include "widgets/element.h"

namespace quelvo {

using IpFamilyReader = std::function<Task<DataOrFailure<IpFamilyPreference>>(std::string)>;
using IpFamilyWriter = std::function<Task<DataOrFailure<IpFamilyPreference>>(
    std::string serviceId, bool ipv4Enabled, bool ipv6Enabled)>;

struct IpFamilySectionArgs {
  std::string serviceId;
  IpFamilyReader reader;  // default: ServiceApi::getIpFamily
  IpFamilyWriter writer;  // default: IpFamilyApi::setIpFamily
  bool shared = false;
  bool initialIpv6 = false;
  int confirmReads = 60;
  Duration confirmPause = std::chrono::seconds(3);
  Duration retryBaseDelay = std::chrono::seconds(6);
  int retryLimit = 5;
  std::function<void(const IpFamilyPreference&)> onChanged;
  // Reconnects the service's tunnel if it is up; default: MyVPN::reconnectIfActive.
  std::function<Task<bool>(std::string)> reconnect;
};

class IpFamilySection : public StatefulWidget {
 public:
  explicit IpFamilySection(IpFamilySectionArgs args) : args(std::move(args)) {}
  IpFamilySectionArgs args;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "IpFamilySection"; }

  // By service id: the families a section last loaded or confirmed. Never cleared.
  static std::map<std::string, IpFamilyPreference>& _lastKnown();
};
Widget MakeIpFamilySection(IpFamilySectionArgs args);

// One switch row: the label with a smaller hint under it, a ring while busy, the switch. The
// switch is off while busy or without a handler.
struct IpFamilyTileOptions {
  Key key;
  std::string label;
  bool value = false;
  std::function<void(bool)> onChanged;
  bool busy = false;
  std::optional<std::string> hint;
};
Widget IpFamilyTile(IpFamilyTileOptions options);

}  // namespace quelvo
