#pragma once
// Native alert dialogs.
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"

namespace quelvo {

enum class AlertStyle { info, warning, error, question };

struct AlertButton {
  std::string label;
  bool isDefault = false;
};

struct AlertRequest {
  std::string title;
  std::string message;
  AlertStyle style = AlertStyle::info;
  std::vector<AlertButton> buttons;  // none: one "OK"-style button of the platform
};

class AlertDialogs {
 public:
  static constexpr const char* kServiceName = "alert_dialogs";
  virtual ~AlertDialogs() = default;
  // The index of the button chosen, or nothing when the dialog was dismissed otherwise.
  virtual Task<std::optional<size_t>> show(AlertRequest request) = 0;
};

}  // namespace quelvo
