/*
 * Wraps a page in a PopScope that refuses to pop and turns the refusal into a call to onBack; the
 * dark variant puts a theme around it.
 */
#include "features/nopay/ui/nopay_back_held.h"

#include <utility>

#include "features/nopay/nopay_palette.h"
#include "widgets/inherited.h"
#include "widgets/route.h"

namespace quelvo {

Widget NopayBackHeld(std::function<void()> onBack, Widget child) {
  return PopScope({.canPop = [] { return false; },
                   .onPopInvoked =
                       [onBack = std::move(onBack)](bool didPop) {
                         if (!didPop) onBack();
                       },
                   .child = std::move(child)});
}

Widget NopayBackHeldDark(BuildContext& context, std::function<void()> onBack, Widget child) {
  // A copy, so the new text colour reaches only what is below the Provide.
  ThemeData look = themeOf(context);
  look.text.color = nopay_palette::text;
  return Provide(std::move(look), NopayBackHeld(std::move(onBack), std::move(child)));
}

}  // namespace quelvo
