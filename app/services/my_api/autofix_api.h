#pragma once
// The fixer's attempts on a service: start, poll, apply and the feedback on the result.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/autofix_records.h"
#include "models/record_json.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

class AutofixApi {
 public:
  static Task<DataOrFailure<AutofixStarted>> startAutofix(
      std::string serviceId, AccountRequestScope scope, std::optional<std::string> attemptId,
      std::optional<nlohmann::ordered_json> device, bool retryAuth = true);
  static Task<DataOrFailure<AutofixState>> getAutofix(std::string serviceId, std::string fixId,
                                                      AccountRequestScope scope,
                                                      bool retryAuth = true);
  static Task<DataOrFailure<AutofixApplyResult>> applyAutofix(std::string serviceId,
                                                              std::string fixId, int64_t choice,
                                                              AccountRequestScope scope,
                                                              std::optional<std::string> attemptId,
                                                              bool retryAuth = true);
  // "alive", "dead" or "unknown"; at most two tries, nothing reported back.
  static Task<void> autofixFeedback(std::string serviceId, std::string fixId,
                                    AccountRequestScope scope, std::optional<std::string> attemptId,
                                    std::string outcome);
  // The "data" object of an envelope, else the body itself.
  static RecordJson _autofixBody(const RecordJson& body);
};

}  // namespace quelvo
