#pragma once
// Why the trial cannot start or go on, and what can still be done: the unavailable sheet for a
// refused start, and the other-account sheet for a keep that another account holds.
#include <optional>
#include <string>

#include "features/nopay/home/nopay_engine.h"
#include "features/nopay/models/nopay_error.h"
#include "features/nopay/ui/nopay_ui_events.h"
#include "foundation/task.h"
#include "widgets/element.h"

namespace quelvo {

// Declaration order is the sheet's; the member name is part of its key.
enum class NopayUnavailableKind {
  used,
  otherVpn,
  hosting,
  busy,
  ipLimit,
  attemptsExhausted,
  later
};
enum class NopayUnavailableAction { signin, signup, retry, dismissed };
enum class NopayOtherAccountAction { signin, dismissed };

// "otherVpn", "attemptsExhausted" and alike.
std::string nopayUnavailableKindName(NopayUnavailableKind kind);
// "signin", "signup", "retry", "dismissed".
std::string nopayUnavailableActionName(NopayUnavailableAction action);
// The reason logged with the sheet.
NpUnavailable nopayUnavailableReasonOf(NopayUnavailableKind kind);

// The kind for a refused start, or none, by the error's advice.
std::optional<NopayUnavailableKind> nopayUnavailableFor(const NopayError& error);

struct NopayUnavailableBodyOptions {
  NopayUnavailableKind kind = NopayUnavailableKind::later;
  bool signedIn = false;
  bool weekAvailable = false;
};
// Closes its sheet with a NopayUnavailableAction.
Widget NopayUnavailableBody(NopayUnavailableBodyOptions options);

// Never none: a dismissed sheet answers `dismissed`.
Task<NopayUnavailableAction> showNopayUnavailable(BuildContext& context, NopayEngine& engine,
                                                  NopayUnavailableKind kind,
                                                  bool weekAvailable = false);

// The masked account that holds the trial, as the refusing error named it.
struct NopayAccountHint {
  std::optional<std::string> hint;
  std::optional<std::string> kind;
};

// The text of the other-account sheet; a hint without "***" is never shown.
std::string nopayOtherAccountText(const std::optional<std::string>& accountHint,
                                  const std::optional<std::string>& hintKind);

struct NopayOtherAccountBodyOptions {
  std::optional<std::string> accountHint;
  std::optional<std::string> hintKind;
};
// Closes its sheet with a NopayOtherAccountAction.
Widget NopayOtherAccountBody(NopayOtherAccountBodyOptions options);

// Never none. The engine interface holds no hint, so the keep flow hands over the one the live
// engine remembered when the keep was refused (none with the inert engine).
Task<NopayOtherAccountAction> showNopayOtherAccount(BuildContext& context, NopayEngine& engine,
                                                    NopayAccountHint hint = {});

}  // namespace quelvo
