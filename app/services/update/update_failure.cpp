#include "services/update/update_failure.h"

namespace quelvo {

const char* updateFailureKindName(UpdateFailureKind kind) {
  switch (kind) {
    case UpdateFailureKind::network:
      return "network";
    case UpdateFailureKind::integrity:
      return "integrity";
    case UpdateFailureKind::disk:
      return "disk";
    case UpdateFailureKind::install:
      return "install";
  }
  return "network";
}

UpdateFailure::UpdateFailure(UpdateFailureKind kind, std::string reason)
    : kind_(kind), reason_(std::move(reason)) {
  text_ = std::string("UpdateFailure(") + updateFailureKindName(kind_) + ", " + reason_ + ")";
}

}  // namespace quelvo
