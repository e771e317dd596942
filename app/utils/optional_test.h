#pragma once
// A currentness test that may answer none (an owner's, a tunnel's, a session's).
#include <functional>
#include <optional>

namespace quelvo {

// An absent test holds; one that throws does not; an answer of none counts as `whenNone`.
bool optionalTestHolds(const std::function<std::optional<bool>()>& test, bool whenNone);

}  // namespace quelvo
