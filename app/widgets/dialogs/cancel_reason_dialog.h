#pragma once
// Before a recurring subscription (or one of its services) is cancelled: why, with a comment, and
// an offer of help (or of a connection check) instead of cancelling.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/cancel_reason.h"
#include "widgets/basic.h"
#include "widgets/text_input_formatter.h"

namespace quelvo {

inline constexpr double kCancelReasonDialogMaxWidth = 440;
// The reasons in their order on screen; each is sent as it stands.
inline const std::array<const char*, 8> kCancelReasons = {
    "too_expensive", "not_working", "slow",    "no_location",
    "found_other",   "not_needed",  "testing", "other"};

struct CancelReasonDialogOptions {
  std::string title, body, confirmLabel, keepLabel, confirmKey;
  bool offerCheck = false;  // no connection failure was recorded lately
  std::function<void(std::optional<CancelReasonChoice>)> onDone;
};

class CancelReasonDialog : public StatefulWidget {
 public:
  explicit CancelReasonDialog(CancelReasonDialogOptions options) : o(std::move(options)) {}
  CancelReasonDialogOptions o;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "CancelReasonDialog"; }
};
Widget MakeCancelReasonDialog(CancelReasonDialogOptions options);

// None when the user keeps the subscription or dismisses the dialog.
Task<std::optional<CancelReasonChoice>> showCancelReasonDialog(
    BuildContext& context, std::string body, std::string confirmKey, std::string confirmLabel,
    std::string keepLabel, bool offerCheck, std::string title);

// The comment field's limit of 500 bytes of UTF-8: lets a composition through until it ends,
// refuses an edit that would not grow the text, else cuts it with the caret at its end.
TextInputFormatter utf8LengthLimit();

}  // namespace quelvo
