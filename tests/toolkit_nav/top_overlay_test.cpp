// The app-wide top overlay cross-fades its content above the page.
#include "widgets/top_overlay.h"

#include <gtest/gtest.h>

#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// Follows one overlay through its changes. The key decides how new content arrives: a different
// key cross-fades, while the same key swaps the content at full opacity.
TEST(TopOverlayTest, ContentCrossFadesInReplacesAndFadesOutAboveThePage) {
  WidgetTester t;
  t.pumpWidget(Center(Text("page")));
  TopOverlay top(t.view());
  top.show(Text("Connected", {.key = Key("banner-a")}));
  // Stops part way through the fade, so the opacity must lie strictly between 0 and 1.
  t.pump(Duration(100));
  double a = t.opacityOf(byText("Connected"));
  EXPECT_GT(a, 0);
  EXPECT_LT(a, 1);
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(t.opacityOf(byText("Connected")), 1);

  top.show(Text("Reconnecting", {.key = Key("banner-b")}));
  // During a swap the old and the new content are both in the tree, one fading out as the other
  // fades in.
  t.pump(Duration(120));
  EXPECT_TRUE(t.exists(byText("Connected")));
  EXPECT_TRUE(t.exists(byText("Reconnecting")));
  EXPECT_LT(t.opacityOf(byText("Connected")), 1);
  EXPECT_GT(t.opacityOf(byText("Reconnecting")), 0);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byText("Connected")));
  // Texts are listed in paint order, so the later entry lies on top.
  EXPECT_EQ(t.paint().texts(), (std::vector<std::string>{"page", "Reconnecting"}))
      << "drawn above the page";

  // The same key updates in place, without a fade.
  top.show(Text("Reconnecting...", {.key = Key("banner-b")}));
  t.pump();
  EXPECT_DOUBLE_EQ(t.opacityOf(byText("Reconnecting...")), 1);

  top.hide();
  // Settling lets the fade-out finish before the content is expected to be gone.
  t.pumpAndSettle();
  EXPECT_FALSE(top.showing());
  EXPECT_EQ(t.paint().texts(), std::vector<std::string>{"page"});
}

}  // namespace
}  // namespace quelvo
