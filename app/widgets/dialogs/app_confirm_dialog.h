#pragma once
// The application's one yes/no confirmation dialog. Answers true for the confirming button, false
// for the cancelling one, nothing when dismissed (barrier, Escape, back); callers treat anything
// but true as "not confirmed".
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "widgets/element.h"

namespace quelvo {

// A quiet button under the confirming one that acts without closing the dialog.
struct DialogAside {
  std::string key, label;
  std::function<void()> onPressed;
};

struct ConfirmDialogExtras {
  ConfirmDialogExtras() {}
  std::optional<std::string> cancelText;  // default: the translation of "cancel"
  std::optional<std::string> cancelKey;   // default: kConfirmDialogCancelKey
  bool danger = false;                    // a destructive step: a red confirming button
  bool showCancel = true;                 // false: only the confirming button
  bool focusCancel = false;               // the cancel button takes the first focus
  bool scrollMessage = false;             // a long message scrolls between title and buttons
  std::optional<DialogAside> aside;
};

Task<std::optional<bool>> showAppConfirmDialog(BuildContext& context, std::string message,
                                               std::string confirmKey, std::string confirmLabel,
                                               std::string title, ConfirmDialogExtras extras = {});

// The dialog card itself (shown by showAppConfirmDialog; exposed for screenshots).
Widget AppConfirmDialogCard(std::string message, std::string confirmKey, std::string confirmLabel,
                            std::string title, ConfirmDialogExtras extras,
                            std::function<void(bool)> answer);

inline const char* const kConfirmDialogCancelKey = "confirm-dialog-cancel";
inline constexpr Color kDangerColor = Color::argb(0xFFE53935);

}  // namespace quelvo
