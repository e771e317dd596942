#pragma once
// How the picker reads a failed connect request: the stage and code it reports, what it rules
// out for the rest of the run, and whether the pick goes on, waits or ends.
#include <optional>
#include <string>

#include "features/nopay/models/nopay_error.h"
#include "features/nopay/models/trial_status.h"
#include "features/nopay/pick/nopay_pick_types.h"

namespace quelvo {

// "profile", "api" (no answer at all) or "http" (a broken answer).
std::string connectErrStage(const NopayError& error);
// The code written to the event and the attempt record.
std::string nopayConnectErrCode(const NopayError& error);

struct NopayConnectVerdict {
  std::string stage;
  std::string code;
  bool excludeLabel = false;                  // never tried again in the run
  bool apiFailed = false;                     // single phases skip it until the last chance
  std::optional<Duration> retryAfter;         // busy: the same candidate after this wait
  std::optional<NopayPickFailureKind> fatal;  // the pick ends
};

// The pure part of `_connectFailed`.
NopayConnectVerdict nopayConnectVerdict(NopayMode mode, const NopayError& error);

}  // namespace quelvo
