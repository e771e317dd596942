#pragma once
// The company accounts page's route and what it opens with.
#include <functional>

namespace quelvo {

inline constexpr const char* kBusinessPageRoute = "Business Page";
// The settings hub's accounts entry opens the same page on a plain route without a name.
inline constexpr const char* kUnnamedBusinessPageRoute = "";

struct BusinessPageArgs {
  // Run just before the signed-in account changes.
  std::function<void()> onAccountChanging;
};

}  // namespace quelvo
