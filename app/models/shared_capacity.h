#pragma once
// Seats of a shared VPN tariff: how many there are now, a waiting request for more, and the
// refusal of an order that asked for too many.
#include <cstdint>
#include <optional>
#include <string>

#include "models/record_json.h"

namespace quelvo {

struct SharedCapacity {
  int64_t availableNow = 0;
  int64_t maxAvailable = 0;
  int64_t etaMinutes = 0;
  bool canGrow = false;

  static SharedCapacity fromJson(const RecordJson& object);
  bool operator==(const SharedCapacity&) const = default;
};

struct SharedCapacityRequest {
  int64_t id = 0;
  int64_t availableNow = 0;
  int64_t maxAvailable = 0;
  int64_t etaMinutes = 0;
  std::string state;
  bool ready = false;

  static SharedCapacityRequest fromJson(const RecordJson& object);
  bool isWaiting() const { return state == "waiting"; }
  bool isReady() const { return isWaiting() && ready; }
  bool isFailed() const { return state == "expired" || state == "failed"; }
  bool operator==(const SharedCapacityRequest&) const = default;
};

inline constexpr const char* kSharedCapacityLimited = "shared_capacity_limited";
inline constexpr const char* kSharedCapacityPreparing = "shared_capacity_preparing";

struct SharedCapacityAnswer {
  std::string code;
  SharedCapacity capacity;
  std::optional<SharedCapacityRequest> request;

  // A refusal with one of the two capacity codes, or none.
  static std::optional<SharedCapacityAnswer> fromResponse(const RecordJson& value);
  int64_t offerable() const;
};

}  // namespace quelvo
