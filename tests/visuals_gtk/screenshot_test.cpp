// A sample page of the shared elements in a real 400 x 720 window (the test command runs under
// Xvfb); saves visuals_sample.png (at rest), visuals_sample_scrolled.png and
// visuals_sample_frosted.png (bar frosted over the blurred content), visuals_confirm_dialog.png (a
// danger confirmation over it) and visuals_blur_page.png (the blur page over it).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "foundation/scheduler.h"
#include "gtk/render_host.h"
#include "pages/blur_page.h"
#include "quelvo_build_paths.h"
#include "support/screen_shots.h"
#include "utils/app_bar_inset.h"
#include "utils/my_navigator.h"
#include "widgets/builders.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/buttons/card_close_button.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/buttons/product_button.h"
#include "widgets/buttons/text_buttons.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/fonts.h"
#include "widgets/navigator.h"
#include "widgets/others/primary_background.h"
#include "widgets/primary_loading.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"
#include "widgets/text.h"
#include "widgets/text_fields/primary_text_field.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

struct Sample {
  ScrollController scroll;
  TextEditingController email;
  Widget build() {
    return PrimaryBackground(BarScrollObserver(
        &scroll,
        Stack({PositionedFill(Builder([this](BuildContext& c) {
                 Widgets rows{
                     SizedBox(0, appBarInset(c)),
                     BodyTitleText({.text = "Choose your plan", .fontSize = 24}),
                     BodySimpleText({.text = "Secure every connection on this device.",
                                     .color = Color::argb(0xFF91A8CE)}),
                     ProductButton({.key = Key("p1"),
                                    .title = "1 month",
                                    .price = "$9.99",
                                    .onPressed = [] {},
                                    .subtitle = std::string("Billed monthly")}),
                     ProductButton({.key = Key("p2"),
                                    .title = "1 year",
                                    .price = "$39.99",
                                    .onPressed = [] {},
                                    .selected = true,
                                    .height = 82,
                                    .subtitle = std::string("Best value"),
                                    .saleLabel = std::string("SAVE 67%"),
                                    .priceNote = std::string("$3.33 / month")}),
                     Center(PrimaryTextButton(
                         {.text = "Continue", .onPressed = [] {}, .width = 320, .height = 48})),
                     Center(TextByIconButton(
                         {.text = "Restart server",
                          .onPressed = [] {},
                          .height = 44,
                          .backgroundColor = Color::argb(0xFF13233F),
                          .borderColor = Color::argb(0xFF243D9A),
                          .icon = Icon(Icons::refresh, {.size = 20, .color = Colors::white})})),
                     Center(TextByIconButton({.text = "Delete (disabled)",
                                              .height = 44,
                                              .backgroundColor = Color::argb(0xFFE53935)})),
                     Center(PrimaryTextField(
                         {.label = "Email", .hint = "you@example.com", .controller = &email})),
                     TextByIconTile({.title = "Language",
                                     .subtitle = "English",
                                     .onPressed = [] {},
                                     .leading = Icon(Icons::language, {.color = Colors::white}),
                                     .trailingAsset = std::string("assets/x.png")}),
                     BodySimpleText({.text = "Couldn't reach the server.", .color = brand::red}),
                     ServiceIpv6Text(
                         {.address = std::string("2001:db8::1"), .label = std::string("IPv6")}),
                     Row({SecondaryTextButton({.text = "Later", .onPressed = [] {}}),
                          TriplyTextButton({.text = "Sign up", .onPressed = [] {}}),
                          UnderTextButton({.text = "Terms of use", .onPressed = [] {}})},
                         {.mainAxisAlignment = MainAxisAlignment::center}),
                     Row({PrimaryLoading(28), SizedBox(24, 0),
                          CardCloseButton({.onPressed = [] {}, .size = 32})},
                         {.mainAxisAlignment = MainAxisAlignment::center}),
                     SizedBox(0, 300),
                 };
                 return ScrollView(
                     {.controller = &scroll,
                      .padding = EdgeInsets::symmetric(20, 0),
                      .child = Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .spacing = 14})});
               })),
               Positioned(
                   {.left = 0,
                    .top = 0,
                    .right = 0,
                    .child = QuelvoAppBar({.title = AppBarTitleText("Plans"),
                                           .leading = PrimaryIconButton(
                                               {.icon = Icons::arrowBack, .onPressed = [] {}})})})},
              {.fit = StackFit::expand})));
  }
};

// The window as it draws itself: the X server is shared by every test, so reading it back could
// pick up another test's window.
cairo_surface_t* snapshot(GtkWidget* win) {
  int w = gtk_widget_get_allocated_width(win), h = gtk_widget_get_allocated_height(win);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  gtk_widget_draw(win, cr);
  cairo_destroy(cr);
  return s;
}

// How many pixels of the shot are close to colour c.
int countNear(cairo_surface_t* s, uint32_t c, int tol = 24) {
  cairo_surface_flush(s);
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  int stride = cairo_image_surface_get_stride(s) / 4, n = 0;
  for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
    for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
      uint32_t p = px[y * stride + x];
      auto d = [&](int sh) { return std::abs(int((p >> sh) & 0xff) - int((c >> sh) & 0xff)); };
      n += d(16) <= tol && d(8) <= tol && d(0) <= tol;
    }
  return n;
}

// The sum of the brightness steps between neighbouring pixels in [x0, x1) x [y0, y1): what a
// blur takes away.
double edgeEnergy(cairo_surface_t* s, int x0, int y0, int x1, int y1) {
  cairo_surface_flush(s);
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  int stride = cairo_image_surface_get_stride(s) / 4;
  auto lum = [&](int x, int y) {
    uint32_t p = px[y * stride + x];
    return 0.3 * ((p >> 16) & 0xff) + 0.59 * ((p >> 8) & 0xff) + 0.11 * (p & 0xff);
  };
  double e = 0;
  for (int y = y0; y < y1 - 1; ++y)
    for (int x = x0; x < x1 - 1; ++x)
      e += std::abs(lum(x + 1, y) - lum(x, y)) + std::abs(lum(x, y + 1) - lum(x, y));
  return e;
}

// The largest brightness step between neighbours along row y in [x0, x1).
double maxStep(cairo_surface_t* s, int y, int x0, int x1) {
  cairo_surface_flush(s);
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  int stride = cairo_image_surface_get_stride(s) / 4;
  auto lum = [&](int x) {
    uint32_t p = px[y * stride + x];
    return 0.3 * ((p >> 16) & 0xff) + 0.59 * ((p >> 8) & 0xff) + 0.11 * (p & 0xff);
  };
  double m = 0;
  for (int x = x0; x < x1 - 1; ++x) m = std::max(m, std::abs(lum(x + 1) - lum(x)));
  return m;
}

// Runs the loop until the top route has ended its transition and the view is still (a failure
// past the limit), so a shot never catches a page half-way.
void settleVisualsSample(RenderHost& host) {
  EXPECT_TRUE(testing::settleView(host.view(), [] {
    NavigatorState* nav = rootNavigator();
    Route* top = nav ? nav->current() : nullptr;
    return top && !top->animation().isAnimating();
  })) << "the sample did not come to rest";
}

void save(cairo_surface_t* s, const char* name) {
  std::string path = std::string(QUELVO_BINARY_DIR) + "/" + name;
  EXPECT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
}

TEST(VisualsScreenshot, TheSamplePageOfSharedElementsRenders) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  ASSERT_TRUE(registerFonts());
  RenderHost host;
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 400, 720);
  gtk_window_set_resizable(GTK_WINDOW(win), FALSE);
  gtk_widget_set_size_request(host.widget(), 400, 720);
  gtk_container_add(GTK_CONTAINER(win), host.widget());
  bool first = false;
  host.setFirstLayoutCallback([&] { first = true; });
  Sample sample;
  BuildContext* page = nullptr;
  ASSERT_TRUE(runApp(Navigator({.routes = {{"/",
                                            [&](BuildContext&, const RouteSettings&) {
                                              return Builder([&](BuildContext& c) {
                                                page = &c;
                                                return sample.build();
                                              });
                                            }}},
                                .root = true})));
  gtk_widget_show_all(win);
  ASSERT_TRUE(runMainLoopUntil([&] { return first && gtk_widget_get_mapped(win); }));
  settleVisualsSample(host);

  cairo_surface_t* rest = snapshot(win);
  save(rest, "visuals_sample.png");
  EXPECT_GT(countNear(rest, 0x0A1220, 6), 20000);  // the page background
  EXPECT_GT(countNear(rest, 0x4B6EF0, 16), 2000);  // the brand gradient of the primary button
  EXPECT_GT(countNear(rest, 0xA039CC, 10), 150);   // the sale badge
  cairo_surface_destroy(rest);

  sample.scroll.jumpTo(120);
  settleVisualsSample(host);
  cairo_surface_t* scrolled = snapshot(win);
  save(scrolled, "visuals_sample_scrolled.png");
  cairo_surface_destroy(scrolled);

  // With the primary button under the frosted bar, the bar shows it blurred: beside the sharp
  // title, the bar keeps a fraction of the brightness steps the button has at rest.
  sample.scroll.jumpTo(320);
  settleVisualsSample(host);
  cairo_surface_t* frosted = snapshot(win);
  save(frosted, "visuals_sample_frosted.png");
  sample.scroll.jumpTo(0);
  settleVisualsSample(host);
  cairo_surface_t* atRest = snapshot(win);
  // The button's right end, right of the title: a step at rest, a slope under the bar.
  double edgeSharp = maxStep(atRest, 350, 300, 399), edgeFrosted = maxStep(frosted, 30, 300, 399);
  EXPECT_GT(edgeSharp, 40);
  EXPECT_LT(edgeFrosted, edgeSharp * 0.25) << edgeFrosted << " vs " << edgeSharp;
  EXPECT_GT(countNear(frosted, 0x4B6EF0, 40), 0);  // the button's blue shows through the bar
  cairo_surface_destroy(frosted);
  cairo_surface_destroy(atRest);

  ASSERT_NE(page, nullptr);
  ConfirmDialogExtras danger;
  danger.danger = true;
  auto answer =
      showAppConfirmDialog(*page, "The VPN and its settings are removed from this device.",
                           "confirm-delete-vpn", "Delete VPN", "Delete this VPN?", danger);
  settleVisualsSample(host);
  cairo_surface_t* dialog = snapshot(win);
  save(dialog, "visuals_confirm_dialog.png");
  EXPECT_GT(countNear(dialog, 0xE53935, 12), 2000);  // the red confirming button
  cairo_surface_destroy(dialog);
  rootNavigator()->pop(std::any(false));
  ASSERT_TRUE(runMainLoopUntil([&] { return answer.done(); }));
  EXPECT_EQ(answer.get(), std::optional<bool>(false));

  // The blur page over the page: what lies under it is blurred and shaded, its card is sharp.
  settleVisualsSample(host);
  cairo_surface_t* before = snapshot(win);
  (void)MyNavigator::pushToOpacityRaw(
      *page, "Blur",
      MakeBlurPage(Container({.padding = EdgeInsets::all(24),
                              .decoration = BoxDecoration{.color = Color::argb(0xFF1B2A4A),
                                                          .radius = BorderRadius::circular(16)},
                              .child = BodyTitleText({.text = "Password changed"})})));
  settleVisualsSample(host);
  cairo_surface_t* blurred = snapshot(win);
  save(blurred, "visuals_blur_page.png");
  double sharp = edgeEnergy(before, 10, 480, 390, 700),
         soft = edgeEnergy(blurred, 10, 480, 390, 700);
  EXPECT_GT(sharp, 0);
  EXPECT_LT(soft, sharp * 0.2) << soft << " vs " << sharp;
  EXPECT_GT(countNear(blurred, 0x1B2A4A, 4), 3000);  // the card, drawn over the blur
  cairo_surface_destroy(before);
  cairo_surface_destroy(blurred);
  gtk_widget_destroy(win);
}

}  // namespace
}  // namespace quelvo
