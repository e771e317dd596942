#pragma once
// The quiz page's small elements: the option card with its radio mark, the progress dots, the
// home-country chip, the entry question's benefits, the scheme lines and the result's chips,
// strips, scheme and placeholder.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "features/nopay/flow_b/nopay_quiz_records.h"
#include "features/nopay/nopay_palette.h"
#include "widgets/app_icons.h"
#include "widgets/text.h"

namespace quelvo {

namespace nopay_quiz {
// Selection changes of an option card take this long.
inline constexpr int kCardAnimationMs = 200;
}  // namespace nopay_quiz

struct NopayOptionCardOptions {
  Key key;
  IconData icon;
  std::string title;
  std::string subtitle;
  bool selected = false;
  Widget leading;     // stands in for the icon when given
  std::string badge;  // none when empty
  std::function<void()> onTap;
};
Widget NopayOptionCard(NopayOptionCardOptions options);

// One bar per step, the current one longer; read as "quiz_progress".
Widget NopayQuizDots(int total, int index);
// Keyed "nopay-quiz-country-chip".
Widget NopayCountryChip(const std::string& code, const std::string& name);
// Keyed "nopay-qe-benefits".
Widget NopayEntryBenefits(bool hasDirect, bool ruHome);
Widget NopaySchemeLine(const std::vector<std::string>& labels, bool mutedFirst);
Widget NopayAnswerChip(const std::string& text);
Widget NopayQuizStrip(Key key, const std::string& text);
// Keyed "nopay-b5-skeleton".
Widget NopayQuizSkeleton();

struct NopayQuizSchemeOptions {
  std::optional<NopayQuizExit> exit;  // none for a pair
  std::string pairExitName;
  bool pair = false;
  bool directShown = false;
  bool directRu = false;
  bool entryHome = false;
};
// Keyed "nopay-b5-scheme".
Widget NopayQuizScheme(const NopayQuizSchemeOptions& options);

}  // namespace quelvo
