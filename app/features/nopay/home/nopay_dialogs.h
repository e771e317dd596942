#pragma once
// The trial's four questions in dialogs and its seven short outcomes in snack bars, so every flow
// shows them with the same texts, keys and events. Static operations without state of their own.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "features/nopay/home/nopay_home_view.h"
#include "features/nopay/ui/nopay_ui_events.h"
#include "foundation/task.h"
#include "widgets/basic.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr std::chrono::seconds kNopaySnackShort{4};
inline constexpr std::chrono::seconds kNopaySnackLong{7};

// A trial dialog's card, at most 360 wide; taps on it never reach the barrier behind.
Widget nopayDialogFrame(BoxDecoration look, Widget content);

class NopayDialogs {
 public:
  // True only when the user chose to retry; only the approval dialog offers that.
  static Task<bool> sysext(BuildContext& context, NopayUiEvents& events, NopaySysextIssue issue);
  // True only when the user chose to try again.
  static Task<bool> permission(BuildContext& context, NopayUiEvents& events);
  // True only on confirm.
  static Task<bool> stopVpn(BuildContext& context, NopayUiEvents& events);
  static Task<bool> stopPick(BuildContext& context, NopayUiEvents& events);

  struct ConfirmTexts {
    std::string title;
    std::string text;
    std::string action;  // label of the confirming button
    std::string key;     // of that button
    std::string cancelKey;
    std::string dialogKey;
    NpSheet sheet = NpSheet::stopDialog;
  };
  static Task<bool> _confirm(BuildContext& context, NopayUiEvents& events, ConfirmTexts texts);
};

class NopaySnackbars {
 public:
  // Queued behind a snack bar already showing; nothing at all without a host above context.
  static void show(BuildContext& context, NopayUiEvents& events, const std::string& kind,
                   const std::string& text, std::chrono::milliseconds duration = kNopaySnackShort);

  static void keepFailed(BuildContext& context, NopayUiEvents& events);
  static void keepBusy(BuildContext& context, NopayUiEvents& events);
  static void restored(BuildContext& context, NopayUiEvents& events, int64_t secondsLeft);
  static void pairFailedSingle(BuildContext& context, NopayUiEvents& events,
                               const std::string& country, bool entryHome,
                               const std::optional<std::string>& wanted);
  static void pairConnected(BuildContext& context, NopayUiEvents& events, bool entryHome);
  static void exitChanged(BuildContext& context, NopayUiEvents& events, const std::string& country,
                          const std::string& wanted);
  static void permissionDenied(BuildContext& context, NopayUiEvents& events);
};

}  // namespace quelvo
