#pragma once
// A self-contained card for one UpdateState: checking, up to date, available, downloading with
// its progress bar, ready (on Linux the command to copy and the package to open), failed.
#include <functional>
#include <optional>
#include <string>

#include "services/update/update_state.h"
#include "widgets/element.h"
#include "widgets/geometry.h"
#include "widgets/text.h"

namespace quelvo {

struct UpdateStatusCardOptions {
  UpdateState state;
  std::string currentVersion;
  // An action that is not given removes its control.
  std::function<void()> onUpdate, onCancel, onRestart, onRetry, onClose, onCopied, onOpenPackage;
};

class UpdateStatusCard : public StatelessWidget {
 public:
  explicit UpdateStatusCard(UpdateStatusCardOptions options) : o(std::move(options)) {}
  UpdateStatusCardOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "UpdateStatusCard"; }
};

Widget updateStatusCard(UpdateStatusCardOptions options);

// The update views' action pill: a white label, with an optional glyph before it, on the brand
// gradient.
struct UpdatePillOptions {
  Key key;
  std::string label;
  std::optional<IconData> glyph;
  std::function<void()> onTap;
  double radius = 11;
  EdgeInsets padding;
  double minWidth = 0, minHeight = 0;
  bool shadow = false;
};
Widget updateGradientPill(UpdatePillOptions options);

// The update cards' box: `child` on the brand gradient, framed and shadowed, at most 560 wide.
Widget UpdateCardBox(Key key, EdgeInsets padding, Widget child);

}  // namespace quelvo
