#pragma once
// Plain text buttons: secondary (muted), triply (emphasised link) and under (small underlined
// link). Without an action they are disabled.
#include <functional>
#include <string>

#include "widgets/basic.h"

namespace quelvo {

enum class TextButtonLook { secondary, triply, under };

struct LinkButtonOptions {
  Key key;
  std::string text;
  std::function<void()> onPressed;
};
class LinkButtonWidget : public StatelessWidget {
 public:
  TextButtonLook look = TextButtonLook::secondary;
  LinkButtonOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override;
};
Widget SecondaryTextButton(LinkButtonOptions options);
Widget TriplyTextButton(LinkButtonOptions options);
Widget UnderTextButton(LinkButtonOptions options);

// The alpha of a disabled text button's label.
inline constexpr double kDisabledTextAlpha = 0.38;

}  // namespace quelvo
