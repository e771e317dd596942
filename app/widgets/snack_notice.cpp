/*
 * Puts texts into snack bars wrapped in a NoticeImpression, which carries the details the notice
 * is reported with. nearestSnackBars finds a host to pass to either show function, and its result
 * needs a null check first.
 */
#include "widgets/snack_notice.h"

#include <utility>

#include "widgets/notice_impression.h"
#include "widgets/text.h"

namespace quelvo {

void showSnackNotice(SnackBarHostState& bars, Key key, std::string reason, std::string severity,
                     std::string text) {
  bars.show({.key = std::move(key),
             .content = NoticeImpression({.reason = std::move(reason),
                                          .severity = std::move(severity),
                                          .presentation = "snackbar",
                                          .child = Text(std::move(text))})});
}

void showSnackError(SnackBarHostState& bars, Key key, SnackErrorNotice notice) {
  // Without a test of its own the notice is taken as current, as a plain snack notice is.
  std::function<std::optional<bool>()> still;
  // The wrapper is made only for a test that exists. Wrapping an empty function would give one
  // that looks set but throws std::bad_function_call when called.
  if (notice.stillCurrent)
    still = [current = std::move(notice.stillCurrent)]() -> std::optional<bool> {
      // The plain bool becomes an optional that always holds a value.
      return current();
    };
  bars.show({.key = std::move(key),
             .content = NoticeImpression(
                 {.reason = std::move(notice.reason),
                  .severity = "error",
                  .presentation = "snackbar",
                  .screen = std::move(notice.screen),
                  .identity = std::move(notice.identity),
                  .stillCurrent = std::move(still),
                  .child = Text(std::move(notice.text),
                                {.style = {.size = 14, .color = Colors::white}})})});
}

SnackBarHostState* nearestSnackBars(BuildContext& context) {
  // The page's own host wins over the app-wide one.
  SnackBarHostState* bars = snackBarsOf(context);
  return bars != nullptr ? bars : rootSnackBars();
}

}  // namespace quelvo
