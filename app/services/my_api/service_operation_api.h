#pragma once
// The backend call of a busy service's settings: moving a service whose server is still being set
// up to the sibling region that is already ready. It goes through MyAPI's account request path
// and never throws.
#include <string>

#include "foundation/task.h"
#include "services/my_api/data_or_failure.h"

namespace quelvo {

class ServiceOperationApi {
 public:
  // POST "/v1/services/<id>/switch-queued-region" without a body; every status is an answer.
  // On a 2xx the services list is read again before it answers.
  static Task<DataOrFailure<Nothing>> switchQueuedServiceRegion(std::string serviceId);
};

}  // namespace quelvo
