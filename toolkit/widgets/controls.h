#pragma once
// Controls: buttons (filled, outlined, text, icon), switch, checkbox, radio, chip, progress bar,
// spinner and divider. A control without a handler is disabled.
#include <functional>
#include <optional>
#include <string>

#include "widgets/basic.h"
#include "widgets/text.h"

namespace quelvo {

enum class ButtonKind { filled, outlined, text, icon };

struct ButtonOptions {
  Key key;
  std::string label;
  std::optional<IconData> icon;
  Widget child;  // replaces label and icon
  std::function<void()> onPressed;
  std::string tooltip;
  std::optional<Color> background, foreground;
  std::optional<double> height;
  bool expand = false;  // take the full width
  std::optional<BorderRadius> radius;
  TextStyle textStyle;
};
class ButtonWidget : public StatefulWidget {
 public:
  ButtonKind kind = ButtonKind::filled;
  ButtonOptions o;
  std::unique_ptr<StateBase> createState() const override;
};
Widget FilledButton(ButtonOptions options);
Widget OutlinedButton(ButtonOptions options);
Widget TextButton(ButtonOptions options);
Widget IconButton(ButtonOptions options);

struct ToggleOptions {
  Key key;
  bool value = false;
  std::function<void(bool)> onChanged;
  std::optional<Color> activeColor;
  std::string label;
};
class SwitchWidget : public StatefulWidget {
 public:
  ToggleOptions o;
  std::unique_ptr<StateBase> createState() const override;
};
Widget Switch(ToggleOptions options);
class CheckboxWidget : public StatelessWidget {
 public:
  ToggleOptions o;
  Widget build(BuildContext& context) const override;
};
Widget Checkbox(ToggleOptions options);

struct RadioOptions {
  Key key;
  bool selected = false;
  std::function<void()> onSelected;
  std::optional<Color> activeColor;
};
class RadioWidget : public StatelessWidget {
 public:
  RadioOptions o;
  Widget build(BuildContext& context) const override;
};
Widget Radio(RadioOptions options);

struct ChipOptions {
  Key key;
  std::string label;
  std::optional<IconData> icon;
  bool selected = false;
  std::function<void()> onSelected;
  // Set: the chip shows a delete control (a button of its own, key "<key>-delete"), and Delete or
  // Backspace on the focused chip removes it too.
  std::function<void()> onDeleted;
  std::string deleteLabel = "Remove";
};
class ChipWidget : public StatelessWidget {
 public:
  ChipOptions o;
  Widget build(BuildContext& context) const override;
};
Widget Chip(ChipOptions options);

struct ProgressOptions {
  Key key;
  std::optional<double> value;  // 0..1; unset: indeterminate
  std::optional<Color> color, trackColor;
  double thickness = 4;
  double size = 36;  // spinner diameter
};
class ProgressBarWidget : public StatefulWidget {
 public:
  ProgressOptions o;
  bool circular = false;
  std::unique_ptr<StateBase> createState() const override;
};
Widget ProgressBar(ProgressOptions options);
Widget Spinner(ProgressOptions options = {});

struct DividerOptions {
  Key key;
  double thickness = 1;
  double space = 16;  // the box it is centred in
  double indent = 0, endIndent = 0;
  std::optional<Color> color;
  bool vertical = false;
};
Widget Divider(DividerOptions options = {});

}  // namespace quelvo
