#pragma once
// The entry city card of a paired service: "automatic" or one of three entry cities, with the
// backend's cooldown after a refused change counting down once a second. A change takes effect
// through the backend, the caches and the live tunnel; the card has no result.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "foundation/task.h"
#include "models/active_service.h"
#include "models/service_entry_cities.h"
#include "services/my_api/data_or_failure.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

// The modes in display order.
inline constexpr std::string_view kEntryCityModes[] = {"auto", "mow", "led", "ovb"};

// What the picker reaches outside itself. Tests `replace` a seam (null puts the default back).
struct PairedEntryCitySeams : SeamTable {
  Seam<Task<DataOrFailure<ServiceEntryCitiesState>>(std::string)> getServiceEntryCities;
  Seam<Task<DataOrFailure<ChangeEntryCityResult>>(std::string, std::string)> changeServiceEntryCity;
  Seam<Task<void>(std::string)> invalidateProfile;   // KestrixProfileCache::invalidate
  Seam<Task<void>(std::string)> invalidateServices;  // the services cache after a move
  Seam<Task<bool>(std::string)> reconnect;           // MyVPN::reconnectIfActive

  PairedEntryCitySeams();
  static void resetForTest();
};
PairedEntryCitySeams& pairedEntryCitySeams();

struct PairedEntryCityPickerArgs {
  ActiveServicePtr service;
  bool autoPairEntry = false;  // drawn even before the entry-city state has loaded
  Key key;
};

class PairedEntryCityPicker : public StatefulWidget {
 public:
  explicit PairedEntryCityPicker(PairedEntryCityPickerArgs args) : args(std::move(args)) {
    key = this->args.key;
  }
  PairedEntryCityPickerArgs args;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "PairedEntryCityPicker"; }

  // Seconds as minutes and two-digit seconds: 125 -> "2:05", 3600 -> "60:00".
  static std::string _clock(int64_t seconds);
};
Widget MakePairedEntryCityPicker(PairedEntryCityPickerArgs args);

}  // namespace quelvo
