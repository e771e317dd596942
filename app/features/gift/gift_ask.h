#pragma once
// The gift screens' yes-or-no question: a gift dialog with a keep and a confirm button.
#include <optional>
#include <string>

#include "foundation/task.h"
#include "widgets/element.h"
#include "widgets/geometry.h"

namespace quelvo {

// Translation keys, read when the dialog builds; `name` is the dialog's name and key.
struct GiftAskTexts {
  std::string name;
  std::string title;
  std::string body;
  std::string keepKey;
  std::string keep;
  std::string confirmKey;
  std::string confirm;
  std::optional<Color> confirmColor;  // the dialog accent when none
};

// True on confirm, false on keep, none when dismissed.
Task<std::optional<bool>> giftAsk(BuildContext& context, GiftAskTexts texts);

}  // namespace quelvo
