#pragma once
// The company accounts page's route and what it opens with.
#include <functional>

namespace quelvo {

inline constexpr const char* kBusinessPageRoute = "Business Page";

struct BusinessPageArgs {
  // Run just before the signed-in account changes.
  std::function<void()> onAccountChanging;
};

}  // namespace quelvo
