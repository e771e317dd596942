/*
 * Builds the text of an update failure once, in the constructor, so that describe() and what() can
 * return the stored string.
 */
#include "services/update/update_failure.h"

#include "models/wire_name_table.h"

namespace quelvo {
namespace {

// Same order as the enumerators of UpdateFailureKind.
constexpr MemberNames<4> kFailureKindNames{"network", "integrity", "disk", "install"};

}  // namespace

const char* updateFailureKindName(UpdateFailureKind kind) {
  return memberCName(kFailureKindNames, kind, "network");
}

UpdateFailure::UpdateFailure(UpdateFailureKind kind, std::string reason)
    : kind_(kind), reason_(std::move(reason)) {
  text_ = std::string("UpdateFailure(") + updateFailureKindName(kind_) + ", " + reason_ + ")";
}

}  // namespace quelvo
