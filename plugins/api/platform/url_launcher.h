#pragma once
// Opens URLs in the browser (or the scheme's handler).
#include <string>

#include "foundation/task.h"

namespace quelvo {

class UrlLauncher {
 public:
  static constexpr const char* kServiceName = "url_launcher";
  virtual ~UrlLauncher() = default;
  // True when a handler took the URL; false when none could (never throws).
  virtual Task<bool> launch(std::string url) = 0;
};

}  // namespace quelvo
