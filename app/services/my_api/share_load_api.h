#pragma once
// The load report of a shared service.
#include <string>

#include "foundation/task.h"
#include "models/share_load.h"
#include "services/my_api/data_or_failure.h"

namespace quelvo {

class ShareLoadApi {
 public:
  // GET "/services/<id>/load": the share load of a shared service.
  static Task<DataOrFailure<ShareLoad>> getServiceShareLoad(std::string serviceId);
};

}  // namespace quelvo
