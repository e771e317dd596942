/*
 * Reads seat counts and turns a refused order into an answer the caller can act on. Both the
 * capacity and the request take their figures from amounts(), so the same bounds hold for each.
 * fromResponse then combines them and settles the code, which decides what offerable() returns.
 */
#include "models/shared_capacity.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace quelvo {
namespace {

namespace sharedCapacityRj = record_json;

std::optional<int64_t> readInteger(const RecordJson& object, const char* key) {
  return sharedCapacityRj::truncatedInteger(sharedCapacityRj::member(object, key));
}

struct Amounts {
  int64_t availableNow;
  int64_t maxAvailable;
  int64_t etaMinutes;
};

// The order matters: now is bounded first because it is both the default and the lower bound of
// max. With 5 now and a maximum of 3, max becomes 5. Capping now at 1000 also keeps the bounds of
// the second clamp in order, as std::clamp requires.
Amounts amounts(const RecordJson& object) {
  const int64_t now =
      std::clamp<int64_t>(readInteger(object, "available_now").value_or(0), 0, 1000);
  const int64_t max =
      std::clamp<int64_t>(readInteger(object, "max_available").value_or(now), now, 1000);
  const int64_t eta =
      std::clamp<int64_t>(readInteger(object, "eta_minutes").value_or(0), 0, 100000);
  return {now, max, eta};
}

}  // namespace

SharedCapacity SharedCapacity::fromJson(const RecordJson& object) {
  const Amounts a = amounts(object);
  return SharedCapacity{a.availableNow, a.maxAvailable, a.etaMinutes,
                        sharedCapacityRj::trueOnly(sharedCapacityRj::member(object, "can_grow"))};
}

SharedCapacityRequest SharedCapacityRequest::fromJson(const RecordJson& object) {
  const Amounts a = amounts(object);
  SharedCapacityRequest r;
  // A missing or unreadable id becomes 0, which fromResponse does not accept for a request being
  // prepared.
  r.id = readInteger(object, "id").value_or(0);
  r.availableNow = a.availableNow;
  r.maxAvailable = a.maxAvailable;
  r.etaMinutes = a.etaMinutes;
  r.state = sharedCapacityRj::text(sharedCapacityRj::member(object, "state"));
  r.ready = sharedCapacityRj::trueOnly(sharedCapacityRj::member(object, "ready"));
  return r;
}

std::optional<SharedCapacityAnswer> SharedCapacityAnswer::fromResponse(const RecordJson& value) {
  if (!value.is_object()) return std::nullopt;
  const std::string code = sharedCapacityRj::text(sharedCapacityRj::member(value, "error_code"));
  if (code != kSharedCapacityLimited && code != kSharedCapacityPreparing) return std::nullopt;
  SharedCapacityAnswer answer;
  answer.code = code;
  if (const RecordJson* request = sharedCapacityRj::member(value, "capacity_request");
      request != nullptr && request->is_object()) {
    answer.request = SharedCapacityRequest::fromJson(*request);
  }
  if (const RecordJson* capacity = sharedCapacityRj::member(value, "capacity");
      capacity != nullptr && capacity->is_object()) {
    answer.capacity = SharedCapacity::fromJson(*capacity);
  } else if (answer.request) {
    // Without a capacity object the request's figures are used, with canGrow false. If both are
    // missing, the capacity stays all zero.
    answer.capacity = SharedCapacity{answer.request->availableNow, answer.request->maxAvailable,
                                     answer.request->etaMinutes, false};
  }
  // Preparing needs a request with a positive id; otherwise the answer turns into a plain limit.
  // This runs after the capacity is filled, so figures copied from the dropped request remain: 2
  // now and 6 at most with id 0 ends as limited, and offerable() gives 6.
  if (answer.code == kSharedCapacityPreparing && !(answer.request && answer.request->id > 0)) {
    answer.code = kSharedCapacityLimited;
    answer.request.reset();
  }
  return answer;
}

int64_t SharedCapacityAnswer::offerable() const {
  return code == kSharedCapacityLimited ? capacity.maxAvailable : capacity.availableNow;
}

}  // namespace quelvo
