#pragma once
// The frame of the signed-in account pages: the page background, the app bar with one leading
// icon button and the title, and the content in a column at most maxWidth wide that always
// scrolls (so a pull at its top works with short content too).
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "widgets/element.h"
#include "widgets/text.h"

namespace quelvo {

struct AccountPageFrameOptions {
  Key key;
  std::string title;
  IconData leadingIcon;
  Key leadingKey;
  std::string leadingTooltip;
  std::function<void()> onLeading;
  Widgets children;
  // In place of children, for pages whose content may run long: itemCount items in a lazy list,
  // each built and laid out only near the view, centred at most maxWidth wide (an item brings its
  // own spacing).
  int itemCount = 0;
  std::function<Widget(BuildContext&, int)> itemBuilder;
  double maxWidth = 460;
  // Pull to refresh; nothing without it.
  std::function<Task<void>()> onRefresh;
};
Widget AccountPageFrame(AccountPageFrameOptions options);

// A circle holding an icon, the mark above a page's title.
Widget AccountMark(IconData icon, Color color, Key key = {});

// White texts of the account pages.
Widget AccountTitleText(const std::string& text, Key key = {});
Widget AccountBodyText(const std::string& text, Key key = {}, TextAlign align = TextAlign::center);

// A red outlined button (a step that cannot be taken back); disabled without onPressed.
Widget DangerOutlinedButton(Key key, const std::string& label, std::function<void()> onPressed);
// A white outlined button of the primary button's width.
Widget PlainOutlinedButton(Key key, const std::string& label, std::function<void()> onPressed);

// A red error text in a red box (the notice text without an origin only shows the text).
Widget AccountErrorBox(const std::string& text, Key key = {});

}  // namespace quelvo
