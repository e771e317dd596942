/*
 * Declares two widgets of the same pattern: a factory takes an options struct, and the widget
 * keeps it in o, where build reads it.
 */
#pragma once
// The general labelled button with icons, and the row of the settings lists.
#include <functional>
#include <optional>
#include <string>

#include "widgets/basic.h"

namespace quelvo {

struct TextByIconButtonOptions {
  Key key;
  std::string text;
  // Leaving this empty disables the button and fades its background and text.
  std::function<void()> onPressed;
  double height = 48;
  double fontSize = 14;
  double gap = 8;
  Color backgroundColor = Colors::transparent;
  Color borderColor = Colors::transparent;
  Color textColor = Colors::white;
  // When empty, the content sets the width, unless trailingAsset is given, which makes the row
  // fill the space it gets.
  std::optional<double> width;
  Widget icon;
  // iconAsset counts only while icon is empty, and a missing fontFamily falls back to Raleway.
  std::optional<std::string> iconAsset, trailingAsset, fontFamily;
  bool autofocusOnTv = false;
  // Limits the label to one line that scales down, with side padding of 12 instead of 16.
  bool compact = false;
};
class TextByIconButtonWidget : public StatelessWidget {
 public:
  TextByIconButtonOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "TextByIconButton"; }
};
Widget TextByIconButton(TextByIconButtonOptions options);

struct TextByIconTileOptions {
  Key key;
  std::string title;
  std::string subtitle;
  std::function<void()> onPressed;
  Widget leading;
  Widget trailing;
  // Takes effect only while trailing is empty.
  std::optional<std::string> trailingAsset;
  Widget badge;
};
class TextByIconTileWidget : public StatelessWidget {
 public:
  TextByIconTileOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "TextByIconTile"; }
};
Widget TextByIconTile(TextByIconTileOptions options);

}  // namespace quelvo
