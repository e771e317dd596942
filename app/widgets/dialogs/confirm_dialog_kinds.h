#pragma once
// The two common kinds of the confirm dialog: a destructive step's, and a notice with one button.
#include <optional>
#include <string>

#include "foundation/task.h"
#include "widgets/element.h"

namespace quelvo {

// A destructive step's confirmation: its confirming button is red.
Task<std::optional<bool>> showDangerConfirmDialog(BuildContext& context, std::string message,
                                                  std::string confirmKey, std::string confirmLabel,
                                                  std::string title);

// A notice: only its one button, which closes it.
Task<std::optional<bool>> showNoticeDialog(BuildContext& context, std::string message,
                                           std::string closeKey, std::string closeLabel,
                                           std::string title);

}  // namespace quelvo
