/*
 * Shows the tariff comparison in a dialog and turns the user's choice into one of two callbacks.
 * The buttons do not call the callbacks themselves: they pop the dialog with a word, which the
 * coroutine receives once the dialog has ended. Closing without a word leads to neither callback.
 */
#include "widgets/free/free_compare_plans_dialog.h"

#include <any>
#include <string>
#include <utility>

#include "localization/translations.h"
#include "widgets/basic.h"
#include "widgets/dialog.h"
#include "widgets/free/free_elements.h"
#include "widgets/free/free_facts.h"
#include "widgets/navigator.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {

namespace {}  // namespace

Task<void> showFreeComparePlansDialog(BuildContext& context, std::optional<FreeVpnLimits> limits,
                                      std::function<void()> onPersonal,
                                      std::function<void()> onShared) {
  DialogOptions options;
  options.name = "free-compare-plans";
  // The limits are captured by value because the builder is kept in the options and can run after
  // this line's scope has moved on.
  options.builder = [limits](BuildContext& c) {
    NavigatorState* nav = navigatorOf(c);
    // Makes a handler that closes the dialog with the given word. std::any remembers the exact
    // type, so the word is wrapped as std::string to agree with showDialog<std::string>; the
    // captured pointer is fine because the callers pass literals.
    auto answer = [nav](const char* word) {
      return [nav, word] {
        if (nav) nav->pop(std::any(std::string(word)));
      };
    };
    const std::string title = tr("free_compare_title");
    Widget close = MakeTvFocusRing(
        Semantics({.role = SemanticsRole::button,
                   .label = tr("close"),
                   .onPress =
                       [nav] {
                         if (nav) nav->pop();
                       },
                   .child = GestureDetector(
                       {.key = Key("free-compare-close"),
                        .onTap =
                            [nav] {
                              if (nav) nav->pop();
                            },
                        .child = Icon(Icons::close, {.size = 22, .color = kFreeMuted})})}),
        12);
    // No prices are passed to the comparison, so its shared and personal price cells show the
    // general "paid" text.
    Widget body = Column(
        {Row({Expanded(Text(
                  title,
                  {.style = {.size = 18, .weight = FontWeight::bold, .color = Colors::white}})),
              std::move(close)}),
         SizedBox(0, 12), FreeTariffComparison({.limits = limits}), SizedBox(0, 16),
         FreePrimaryAction({.key = Key("free-compare-personal"),
                            .label = tr("free_pre_offer_personal_cta"),
                            .onPressed = answer("personal")}),
         SizedBox(0, 8),
         FreeOutlineAction({.key = Key("free-compare-shared"),
                            .label = tr("free_action_try_shared"),
                            .onPressed = answer("shared")})},
        {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
    // A width of 480 less 20 of padding on either side leaves 440, exactly the comparison's
    // threshold for its table layout. A smaller maximum or more padding would leave only the
    // stacked layout.
    return Center(Container(
        {.key = Key("free-compare-dialog"),
         .maxWidth = 480.0,
         .margin = EdgeInsets::all(16),
         .decoration =
             BoxDecoration{.color = kFreeDialogFill, .radius = BorderRadius::circular(18)},
         .clip = true,
         .child = ScrollView(
             {.padding = EdgeInsets::all(20), .child = std::move(body), .shrinkWrap = true})}));
  };
  auto shown = showDialog<std::string>(context, std::move(options));
  const std::optional<std::string> picked = co_await shown;
  // An empty result compares unequal to both words. The callbacks were taken by value, so they are
  // still held here after the wait.
  if (picked == "personal" && onPersonal) onPersonal();
  if (picked == "shared" && onShared) onShared();
}

}  // namespace quelvo
