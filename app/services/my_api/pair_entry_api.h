#pragma once
// The backend's calls on the domestic entry in front of an exit service: its entry options, the
// free entry's order and the confirmation of an entry switch. Each captures the account scope at
// its start, takes every status as a reply and never throws; a reply for a superseded account is a
// failure. The exit id goes into the path as one escaped segment.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/task.h"
#include "models/pair_entry.h"
#include "services/my_api/data_or_failure.h"

namespace quelvo {

class PairEntryApi {
 public:
  // GET "/services/<exit>/entry-options". A blank id fails "service_id is required", unsent.
  static Task<DataOrFailure<EntryOptions>> getEntryOptions(std::string exitServiceId);
  // POST "/services/<exit>/entry-free". A refusal under any status is data (to be shown); "ok"
  // under a status other than 200 is a failure.
  static Task<DataOrFailure<EntryOrderResult>> orderFreeEntry(std::string exitServiceId,
                                                              nlohmann::json body);
  // POST "/services/<exit>/entry-switch/confirm" {"switch_id", "device_id": ""}: true on "ok".
  static Task<DataOrFailure<bool>> confirmPairEntrySwitch(std::string exitServiceId,
                                                          int64_t switchId);
};

}  // namespace quelvo
