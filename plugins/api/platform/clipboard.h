#pragma once
// The desktop clipboard (text only).
#include <optional>
#include <string>

#include "foundation/task.h"

namespace quelvo {

class Clipboard {
 public:
  static constexpr const char* kServiceName = "clipboard";
  virtual ~Clipboard() = default;
  // Nothing when the clipboard holds no text.
  virtual Task<std::optional<std::string>> readText() = 0;
  virtual void writeText(std::string text) = 0;
};

}  // namespace quelvo
