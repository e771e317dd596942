#pragma once
// The one look of every gift screen: the dark-blue palette, the section card, the note box, the
// two buttons, the copy-to-me row, the text field look, the app bar and the dialog body, and the
// way money and statuses are written.
#include <functional>
#include <optional>
#include <string>

#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"
#include "widgets/text_field.h"

namespace quelvo {

namespace gift_palette {
inline constexpr Color surface = app_colors::noticeTile;
inline constexpr Color input = app_colors::noticeSurface;
inline constexpr Color outline = Color::argb(0xFF30466B);
inline constexpr Color accent = app_colors::accentDeep;
inline constexpr Color muted = app_colors::muted;
inline constexpr Color dialogText = Color::argb(0xFFDCE5F5);
inline constexpr Color dialogAccent = Color::argb(0xFFB9CAFF);
inline constexpr Color error = signal_colors::softFailure;
inline constexpr Color amber = Color::argb(0xFFF2C46D);
inline constexpr Color green = signal_colors::softSuccess;
inline constexpr Color violet = Color::argb(0xFFAF8ADF);
}  // namespace gift_palette

struct GiftSectionOptions {
  Key key;
  std::optional<std::string> title;
  Widget child;
  EdgeInsets padding = EdgeInsets::all(18);
};
Widget GiftSection(GiftSectionOptions options);

struct GiftNoteOptions {
  Key key;
  std::string text;
  IconData icon = Icons::info;
  Color color = gift_palette::muted;
  bool error = false;
};
Widget GiftNote(GiftNoteOptions options);

struct GiftPrimaryButtonOptions {
  Key key;
  std::string label;
  std::function<void()> onPressed;  // none: disabled
  std::optional<IconData> icon;
  bool busy = false;
};
Widget GiftPrimaryButton(GiftPrimaryButtonOptions options);

struct GiftGhostButtonOptions {
  Key key;
  std::string label;
  std::function<void()> onPressed;  // none: disabled
  Color color = gift_palette::muted;
};
Widget GiftGhostButton(GiftGhostButtonOptions options);

// A row with a checkbox and "gift_delivery_copy_me"; keeps no state of its own.
Widget GiftCopyToMeTile(bool checked, std::function<void(bool)> onChanged,
                        Key key = Key("gift-copy-to-me"));

// The look of every gift text field. `counter`: "" hides the length counter, none keeps the
// standard one, any other text replaces it.
struct GiftInputDecoration {
  std::string label;
  std::string hint;
  std::optional<std::string> counter;
  // The field's options with this look's label, hint and counter.
  TextFieldOptions apply(TextFieldOptions options) const;
  // The field drawn in the gift colours (fill, outline, accent while focused).
  Widget wrap(Widget field) const;
};
struct GiftInputDecorationExtras {
  std::string hint;
  std::optional<std::string> counter;
};
GiftInputDecoration giftInputDecoration(std::string label, GiftInputDecorationExtras extras = {});

// The app bar of every gift page; without onBack the page closes if it can (maybe-pop).
struct GiftAppBarExtras {
  IconData icon = Icons::arrowBack;
  std::function<void()> onBack;
};
Widget giftAppBar(BuildContext& context, std::string title, GiftAppBarExtras extras = {});

// The body of every gift dialog, shown by the caller as a modal dialog.
struct GiftDialogOptions {
  Key key = Key("gift-dialog");
  std::string title;
  Widget content;
  Widgets actions;
};
Widget giftDialog(BuildContext& context, GiftDialogOptions options);
// A text button of a gift dialog: the dialog accent in bold, or the given colour.
Widget giftDialogButton(Key key, std::string label, std::function<void()> onPressed,
                        std::optional<Color> color = std::nullopt);

// 30.0 USD -> "30 USD", 9.5 EUR -> "9.50 EUR".
std::string giftMoney(const std::string& currency, double amount);

struct GiftStatusLook {
  Color color;
  std::string label;  // a translation key
};
// Exact, case-sensitive; anything unlisted has the unknown look.
GiftStatusLook giftStatusLook(const std::string& status);

}  // namespace quelvo
