#pragma once
// The report that a service's split exit is down.
#include <optional>
#include <string>

#include "models/record_json.h"

namespace quelvo {

struct SplitExitStatus {
  bool down = true;  // always true in a record that exists
  std::string entry;
  std::string via;  // the entry when the backend gives none
  bool othersExit = false;

  // None unless an object whose "state" is "down" with a non-blank "entry".
  static std::optional<SplitExitStatus> fromJson(const RecordJson& value);
  RecordJson toJson() const;

  bool operator==(const SplitExitStatus&) const = default;
};

}  // namespace quelvo
