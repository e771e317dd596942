#include <gtest/gtest.h>

#include <optional>

#include "models/wire_name_table.h"

namespace quelvo {
namespace {

enum class Shade { light, dark, other };

// `other` is past the end of the names: it stands for every text the names do not hold.
constexpr MemberNames<2> kShadeNames{"light", "dark"};

TEST(MemberNames, AValuePastTheNamesTakesTheFallbackBothWays) {
  EXPECT_EQ(memberName(kShadeNames, Shade::dark, "other"), "dark");
  EXPECT_EQ(memberName(kShadeNames, Shade::other, "other"), "other");
  EXPECT_EQ(memberText("Shade", kShadeNames, Shade::light, "other"), "Shade.light");
  EXPECT_EQ(memberText("Shade", kShadeNames, Shade::other, "other"), "Shade.other");

  EXPECT_EQ(memberNamed<Shade>(kShadeNames, "dark"), Shade::dark);
  // Exact names only: no case folding, no trimming, and the fallback's text is no name.
  EXPECT_EQ(memberNamed<Shade>(kShadeNames, "Dark"), std::nullopt);
  EXPECT_EQ(memberNamed<Shade>(kShadeNames, " dark"), std::nullopt);
  EXPECT_EQ(memberNamed<Shade>(kShadeNames, "other"), std::nullopt);
  EXPECT_EQ(memberNamed<Shade>(kShadeNames, ""), std::nullopt);
}

}  // namespace
}  // namespace quelvo
