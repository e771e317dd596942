#pragma once
// The small visual kit the screens of flows B and C share: an app bar, the page top with its
// close button, a round badge, a checked line and a small tag.
#include <functional>
#include <optional>
#include <string>

#include "widgets/element.h"
#include "widgets/text.h"

namespace quelvo {

inline const char* const kNopayBcCloseKey = "nopay-bc-close";

struct NopayBcAppBarOptions {
  std::string leadingKey;
  std::optional<std::string> leadingTooltip;
};
// Without an automatic leading element; the leading button 16 pt from the start, the title
// 32 pt from the end.
Widget npBcAppBar(IconData icon, std::function<void()> onBack, std::string title,
                  NopayBcAppBarOptions options = {});

// The wordmark, a gap and a round close button.
Widget NopayBcPageTop(std::function<void()> onClose);
// A large blue circle with the icon in its centre.
Widget NopayPowerBadge(IconData icon);
// A green check and the text in bold.
Widget NopayCheckedLine(std::string text);
// A small green tag with rounded corners.
Widget NopayBadge(std::string text);

}  // namespace quelvo
