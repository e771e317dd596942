#pragma once
// The premium protocol's diagnostics sheet: a short status read from the engine's journal, the
// diagnostic mode for the engine's next start, and the journal itself, which the user can copy,
// clear or hand to the assistant as a prefilled message.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr auto kKestrixCopiedMarkFor = std::chrono::seconds(2);

// In display order.
const std::vector<std::string>& kestrixDiagnosticModes();

struct KestrixDiagnosticsSheetOptions {
  std::vector<std::string> lines;  // oldest first
  std::string mode;
  std::function<Task<void>(std::string)> onModeChanged;
  std::function<Task<void>()> onClear;
  std::function<void(std::string)> onDraft;
};

// Reads the journal and the stored mode, then, while the calling page is still shown, opens the
// sheet; ends when it closes.
Task<void> showKestrixDiagnosticsSheet(BuildContext* context);

}  // namespace quelvo
