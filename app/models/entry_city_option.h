#pragma once
// One city the backend offers as the entry of a paired service.
#include <cstdint>
#include <optional>
#include <string>

#include "models/record_json.h"

namespace quelvo {

struct EntryCityOption {
  std::string code;
  bool available = true;
  std::optional<int64_t> readyCount;

  // Lenient: no member is required and no kind of value fails.
  static EntryCityOption fromJson(const RecordJson& object);
  RecordJson toJson() const;
  bool operator==(const EntryCityOption&) const = default;
};

}  // namespace quelvo
