#pragma once
// The backend calls of the service history: the list of every service the account has had, and
// bringing a deleted service back. Both go through MyAPI::_callerAccountRequest and never throw.
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/service_history.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

class ServiceHistoryApi {
 public:
  // GET "/services/history" (+ "lang" when given and not empty).
  static Task<DataOrFailure<std::vector<ServiceHistoryItem>>> getServiceHistory(
      AccountRequestScope scope, OwnerTest isCurrent, std::optional<std::string> language);
  // POST "/services/<id>/restore" without a body; every status is an answer.
  static Task<DataOrFailure<Nothing>> restoreCanceledService(std::string serviceId,
                                                             AccountRequestScope scope,
                                                             OwnerTest isCurrent);
};

}  // namespace quelvo
