#pragma once
// The support page's route and what it opens with, shared by everything that opens it.
#include <string>

namespace quelvo {

inline constexpr const char* kSupportPageRoute = "Support Page";

enum class SupportCategory { connection, billing, other };

struct SupportPageArgs {
  std::string source;
  std::string prefilledText;
  SupportCategory category = SupportCategory::connection;
};

}  // namespace quelvo
