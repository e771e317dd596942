#pragma once
// The automatic fixer's offer on home: a tinted card with the fix button and a close button. It
// only shows and reports; home decides when it appears and what its buttons do.
#include <cstdint>
#include <functional>

#include "widgets/basic.h"

namespace quelvo {

inline constexpr double kAutofixCardMaxWidth = 420;

struct AutofixCardOptions {
  Key key;
  // Connects fail (true), or the tunnel is up and carries nothing (false).
  bool connectFailure = false;
  std::function<void()> onFix;
  std::function<void()> onDismiss;
  // Once the card has really been seen while its account is still the current one.
  std::function<void()> onShown;
  bool compact = false;
};

class AutofixCardWidget : public StatefulWidget {
 public:
  AutofixCardOptions o;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "AutofixCard"; }
};
Widget AutofixCard(AutofixCardOptions options);

}  // namespace quelvo
