// The company activity notice over the home route in a real 400 x 720 window; saves
// corporate_notice_en.png and corporate_notice_ru.png.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>
#include <string>

#include "features/business/corporate_activity_notice.h"
#include "features/business/corporate_activity_notice_dialog.h"
#include "foundation/scheduler.h"
#include "gtk/render_host.h"
#include "quelvo_build_paths.h"
#include "services/startup/startup_seams.h"
#include "support/settle_view.h"
#include "widgets/app_host.h"
#include "widgets/fonts.h"
#include "widgets/navigator.h"
#include "widgets/others/primary_background.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// Draws the window's current content into a new image of its allocated size, so the window must be
// laid out first. The caller owns the surface and has to destroy it; cairo_destroy releases only
// the drawing context.
cairo_surface_t* snapshot(GtkWidget* win) {
  int w = gtk_widget_get_allocated_width(win), h = gtk_widget_get_allocated_height(win);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  gtk_widget_draw(win, cr);
  cairo_destroy(cr);
  return s;
}

// Counts pixels whose red, green and blue each lie within tol of the wanted colour; alpha is
// ignored. With tol 4 and red 0x10, a red of 0x14 still counts and 0x15 doesn't.
int countNear(cairo_surface_t* s, uint32_t c, int tol) {
  cairo_surface_flush(s);
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  // Cairo gives the stride in bytes, and a row may be padded. An ARGB32 pixel has four bytes, so
  // the division gives the step in pixels.
  int stride = cairo_image_surface_get_stride(s) / 4, n = 0;
  for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
    for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
      uint32_t p = px[y * stride + x];
      auto d = [&](int sh) { return std::abs(int((p >> sh) & 0xff) - int((c >> sh) & 0xff)); };
      // The comparison is true or false and adds 1 or 0.
      n += d(16) <= tol && d(8) <= tol && d(0) <= tol;
    }
  return n;
}

TEST(CorporateNoticeScreenshot, TheNoticeRendersInEnglishAndRussian) {
  // Without a display GTK can't open a window, so the test is skipped and not failed.
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  ASSERT_TRUE(registerFonts());
  RenderHost host;
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 400, 720);
  gtk_window_set_resizable(GTK_WINDOW(win), FALSE);
  gtk_widget_set_size_request(host.widget(), 400, 720);
  gtk_container_add(GTK_CONTAINER(win), host.widget());
  bool first = false;
  // Set before the app runs and the window is shown, so the first layout can't be missed.
  host.setFirstLayoutCallback([&] { first = true; });
  ASSERT_TRUE(runApp(Navigator(
      {.key = oskelNavigatorKey(),
       .routes = {{"/", [](BuildContext&,
                           const RouteSettings&) { return PrimaryBackground(Text("home")); }}},
       .root = true})));
  gtk_widget_show_all(win);
  // Both are needed: a laid-out view in an unmapped window, or a mapped window before its layout,
  // isn't ready for a picture.
  ASSERT_TRUE(runMainLoopUntil([&] { return first && gtk_widget_get_mapped(win); }));

  // Both languages share one window, so each round must close its notice before the next begins.
  for (const bool russian : {false, true}) {
    auto answer = showCorporateNotice(CorporateActivityNotice::content(russian, "Acme", 30));
    // The notice has slid in over the first route and the view is still.
    ASSERT_TRUE(testing::settleView(host.view(), [] {
      // Two routes mean that the notice lies over home, and an idle animation means that it has
      // arrived. A picture taken earlier could catch it half-way.
      NavigatorState* nav = rootNavigator();
      Route* top = nav ? nav->current() : nullptr;
      return top && nav->routes().size() >= 2 && !top->animation().isAnimating();
    }));
    cairo_surface_t* shot = snapshot(win);
    cairo_surface_write_to_png(shot,
                               (std::string(QUELVO_BINARY_DIR) +
                                (russian ? "/corporate_notice_ru.png" : "/corporate_notice_en.png"))
                                   .c_str());
    // The window has 400 x 720 = 288,000 pixels, so the card must fill about 7 % of it. The button
    // is smaller and gets a wider tolerance.
    EXPECT_GT(countNear(shot, 0x101B30, 4), 20000) << "the card";
    EXPECT_GT(countNear(shot, 0x4B6EF0, 16), 1000) << "the accepting button";
    cairo_surface_destroy(shot);
    // Closes the notice with false as its result, which the pending answer must then deliver.
    rootNavigator()->pop(std::any(false));
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.done(); }));
    EXPECT_FALSE(answer.get());
  }
  gtk_widget_destroy(win);
}

}  // namespace
}  // namespace quelvo
