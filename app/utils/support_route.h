#pragma once
// The support page's route and what it opens with, shared by everything that opens it.
#include <string>

#include "models/support_category.h"

namespace quelvo {

inline constexpr const char* kSupportPageRoute = "Support Page";

struct SupportPageArgs {
  std::string source;  // the source's wire value
  std::string prefilledText;
  SupportCategory category = SupportCategory::connection;
};

}  // namespace quelvo
