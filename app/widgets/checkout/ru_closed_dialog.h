#pragma once
// The dialog shown when the location being bought or moved to is not open from Russia: take an
// alternative, go on with the closed location, or cancel.
#include <functional>
#include <optional>

#include "foundation/lifetime.h"
#include "foundation/task.h"
#include "models/gateway_refusals.h"
#include "models/ru_closed_alternative.h"
#include "widgets/element.h"

namespace quelvo {

// Continuing anyway is (none, true); an alternative is (it, false).
struct RuClosedChoice {
  std::optional<RuClosedAlternative> alternative;
  bool acceptClosed = false;
};

struct RuClosedDialogOptions {
  RuClosedAnswer answer;
  bool alternativesSelectable = true;
  std::function<void(std::optional<RuClosedChoice>)> onDone;
};

class RuClosedDialog : public StatelessWidget {
 public:
  RuClosedDialogOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "RuClosedDialog"; }
};
Widget MakeRuClosedDialog(RuClosedDialogOptions options);

// None when the dialog is dismissed or cancelled.
Task<std::optional<RuClosedChoice>> showRuClosedDialog(BuildContext& context, RuClosedAnswer answer,
                                                       bool alternativesSelectable);

// The nearest state at or above a view, with the token that turns false when it goes; a flow that
// outlives a wait asks it again instead of keeping the element.
struct RuClosedView {
  StateBase* state = nullptr;
  Alive alive;
  static RuClosedView of(BuildContext* context);
  BuildContext* shown() const;
};

}  // namespace quelvo
