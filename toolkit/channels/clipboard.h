#pragma once
// The desktop clipboard (text only), which the text widgets use; the platform side implements it.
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
  // True when the clipboard took the text.
  virtual bool writeText(std::string text) = 0;
  // The X11 primary selection: the text last selected, pasted with the middle button. Nothing
  // where the desktop has none.
  virtual Task<std::optional<std::string>> readPrimary() {
    return readyTask(std::optional<std::string>());
  }
  virtual void writePrimary(std::string text) { (void)text; }
};

}  // namespace quelvo
