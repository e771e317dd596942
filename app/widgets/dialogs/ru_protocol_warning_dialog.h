#pragma once
// The warning before a protocol pick under the Russia policy: it recommends Kestrix. False: use
// Kestrix (stay on it or switch to it); true: go on with the pick; none: dismissed.
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "widgets/basic.h"

namespace quelvo {

struct RuProtocolWarningDialogOptions {
  bool kestrixInUse = false;
  std::function<void(std::optional<bool>)> onDone;
};

class RuProtocolWarningDialog : public StatelessWidget {
 public:
  RuProtocolWarningDialogOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "RuProtocolWarningDialog"; }
};
Widget MakeRuProtocolWarningDialog(RuProtocolWarningDialogOptions options);

Task<std::optional<bool>> showRuProtocolWarningDialog(BuildContext& context, bool kestrixInUse);

}  // namespace quelvo
