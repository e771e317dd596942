#pragma once
// The two primary buttons: the main call to action and the icon button of page headers. Both trace
// their press before running the action.
#include <functional>
#include <string>

#include "widgets/basic.h"
#include "widgets/text.h"

namespace quelvo {

struct PrimaryTextButtonOptions {
  Key key;
  std::string text;
  std::function<void()> onPressed;
  double width = 320;
  double height = 48;
  double fontSize = 16;
};
class PrimaryTextButtonWidget : public StatelessWidget {
 public:
  PrimaryTextButtonOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "PrimaryTextButton"; }
};
Widget PrimaryTextButton(PrimaryTextButtonOptions options);

struct PrimaryIconButtonOptions {
  Key key;
  IconData icon;
  std::function<void()> onPressed;
  std::string tooltip;
};
class PrimaryIconButtonWidget : public StatelessWidget {
 public:
  PrimaryIconButtonOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "PrimaryIconButton"; }
};
Widget PrimaryIconButton(PrimaryIconButtonOptions options);

}  // namespace quelvo
