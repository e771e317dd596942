#pragma once
// The frame of the sign-in pages: the page background, the app bar with a back button and the
// title, and the form centred in a scrollable column (at most maxWidth wide unless unbounded).
// A tap outside the fields takes the focus away.
#include <optional>
#include <string>

#include "widgets/element.h"

namespace quelvo {

inline constexpr double kAuthFormMaxWidth = 480;
inline const char* const kAuthBackKey = "auth-back";

struct AuthPageFrameOptions {
  Key key;
  std::string title;
  Widgets children;
  std::optional<double> maxWidth = kAuthFormMaxWidth;
  bool backBusy = false;  // the back button at half opacity, without taps
};
Widget AuthPageFrame(BuildContext& context, AuthPageFrameOptions options);

// The large title of the form.
Widget AuthTitle(const std::string& text);
// A line of text followed by a link button.
Widget AuthLinkLine(const std::string& text, Key buttonKey, const std::string& button,
                    std::function<void()> onTap);

}  // namespace quelvo
