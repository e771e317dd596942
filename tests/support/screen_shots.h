#pragma once
// Pages in a real 400 x 720 window (the test command runs under Xvfb): a navigator whose first
// route is an empty page, a driver that taps and types by element key, and PNG shots saved in the
// build folder.
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "gtk/render_host.h"
#include "quelvo_build_paths.h"
#include "support/layout_check.h"
#include "support/semantics_check.h"
#include "support/settle_view.h"
#include "utils/my_navigator.h"
#include "widgets/builders.h"
#include "widgets/focus_stops.h"
#include "widgets/fonts.h"
#include "widgets/image_data.h"
#include "widgets/navigator.h"
#include "widgets/others/primary_background.h"
#include "widgets/text.h"

namespace quelvo::testing {

// Drives the real view as a user would: finds controls by key and sends pointer and keys.
struct ScreenDriver {
  RootView& view;
  Element* find(const std::string& key) const {
    Element* found = nullptr;
    std::function<void(Element&)> walk = [&](Element& e) {
      if (found) return;
      if (e.widget()->key == Key(key)) {
        found = &e;
        return;
      }
      e.visitChildren(walk);
    };
    if (auto* r = view.rootElement()) walk(*r);
    return found;
  }
  // Every text drawn under the keyed element (the whole page for ""), joined by spaces.
  std::string textUnder(const std::string& key = {}) const {
    Element* e = key.empty() ? view.rootElement() : find(key);
    std::string out;
    std::function<void(Element&)> walk = [&](Element& x) {
      if (dynamic_cast<RenderElement*>(&x) && x.renderObject()) {
        const std::string t = x.renderObject()->debugText();
        if (!t.empty()) out += (out.empty() ? "" : " ") + t;
      }
      x.visitChildren(walk);
    };
    if (e) walk(*e);
    return out;
  }
  // The assets of the images under key (the whole page for ""), those that load or those that do
  // not (art that a screenshot would show as a blank).
  std::vector<std::string> art(const std::string& key = {}, bool loading = true) const {
    Element* e = key.empty() ? view.rootElement() : find(key);
    std::vector<std::string> out;
    std::function<void(Element&)> walk = [&](Element& x) {
      if (const auto* image = dynamic_cast<const ImageWidget*>(x.widget().get())) {
        if ((loadImage(image->o.asset) != nullptr) == loading) out.push_back(image->o.asset);
      }
      x.visitChildren(walk);
    };
    if (e) walk(*e);
    return out;
  }
  std::vector<std::string> missingArt(const std::string& key = {}) const { return art(key, false); }
  // True when the texts drawn under key (the whole page for "") hold part.
  bool shows(const std::string& part, const std::string& key = {}) const {
    return textUnder(key).find(part) != std::string::npos;
  }
  // Runs the loop until the control is built (a page loading on a busy machine can take a while).
  bool waitFor(const std::string& key,
               std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) const {
    return runMainLoopUntil([&] { return find(key) != nullptr; }, limit);
  }
  bool tap(const std::string& key) {
    Element* e = find(key);
    if (!e) return false;
    const Offset at = e->globalRect().center();
    view.pointerDown(at);
    view.pointerUp(at);
    return true;
  }
  bool type(const std::string& key, const std::string& text) {
    if (!tap(key)) return false;
    for (char c : text)
      view.dispatchKey(KeyEvent{.key = std::string(1, c), .text = std::string(1, c)});
    return true;
  }
};

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    ASSERT_TRUE(registerFonts());
    host = std::make_unique<RenderHost>();
    driver = std::make_unique<ScreenDriver>(ScreenDriver{host->view()});
    win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(win), 400, 720);
    gtk_window_set_resizable(GTK_WINDOW(win), FALSE);
    gtk_widget_set_size_request(host->widget(), 400, 720);
    gtk_container_add(GTK_CONTAINER(win), host->widget());
    host->setFirstLayoutCallback([this] { first = true; });
    ASSERT_TRUE(runApp(around(Navigator({.routes = {{"/",
                                                     [this](BuildContext&, const RouteSettings&) {
                                                       return Builder([this](BuildContext& c) {
                                                         page = &c;
                                                         return PrimaryBackground(SizedBox(0, 0));
                                                       });
                                                     }}},
                                         .root = true}))));
    gtk_widget_show_all(win);
    ASSERT_TRUE(runMainLoopUntil([&] { return first && gtk_widget_get_mapped(win); }));
  }
  void TearDown() override {
    if (win != nullptr) gtk_widget_destroy(win);
  }

  // The first state of type S in the view's tree, if any.
  template <class S>
  S* stateIn() {
    S* found = nullptr;
    std::function<void(Element&)> walk = [&](Element& e) {
      if (found) return;
      if (auto* se = dynamic_cast<StatefulElement*>(&e)) {
        found = dynamic_cast<S*>(&se->state());
        if (found) return;
      }
      e.visitChildren(walk);
    };
    if (auto* r = host ? host->view().rootElement() : nullptr) walk(*r);
    return found;
  }

  // What a test puts around the navigator (a translation scope, say).
  virtual Widget around(Widget navigator) { return navigator; }

  void open(const char* name, Widget w) {
    (void)MyNavigator::pushToRightRaw(*page, name, std::move(w));
    // The slide-in ends and whatever the page started on opening comes to rest.
    settleUntil([] {
      NavigatorState* nav = rootNavigator();
      Route* top = nav ? nav->current() : nullptr;
      return top && !top->animation().isAnimating();
    });
  }
  void backToFirst() {
    rootNavigator()->popUntilFirst();
    // The routes above slide out; the first one is then current and still.
    settleUntil([] {
      NavigatorState* nav = rootNavigator();
      Route* top = nav ? nav->current() : nullptr;
      return top && !top->animation().isAnimating();
    });
  }
  // Lets what the last step started come to rest; a failure when the view keeps changing.
  void settle() {
    settleUntil([] { return true; });
  }
  // Runs the loop until the control `key` is built and the view is still.
  bool settleOn(const std::string& key) {
    return settleUntil([&] { return driver->find(key) != nullptr; });
  }
  // Runs the loop until the control `key` is gone and the view is still.
  bool settleWithout(const std::string& key) {
    return settleUntil([&] { return driver->find(key) == nullptr; });
  }
  bool settleUntil(const std::function<bool()>& ready) {
    if (!host) return false;  // skipped: no display
    const bool done = settleView(host->view(), ready);
    const RootView& v = host->view();
    EXPECT_TRUE(done) << "the page did not come to rest within " << kSettleLimit.count()
                      << " ms (ready " << ready() << ", transition " << v.hasFiniteTickers()
                      << ", frame due " << v.frameScheduled() << ")";
    return done;
  }

  // Every page shot is also read as a screen reader would and looked over for layout faults: a
  // fault fails the test.
  void expectReadable(const char* shot) {
    const std::string page = shotName(shot);
    for (const auto& f : semanticsFaults(host->view(), page)) ADD_FAILURE() << f;
  }
  void expectLaidOut(const char* shot) {
    const std::string page = shotName(shot);
    for (const auto& f : layoutFaults(host->view(), page)) ADD_FAILURE() << f;
  }
  static std::string shotName(const char* shot) {
    NavigatorState* nav = rootNavigator();
    Route* top = nav ? nav->current() : nullptr;
    std::string page = top ? top->name() : "?";
    if (shot) page += std::string(" (") + shot + ")";
    return page;
  }

  cairo_surface_t* snapshot(const char* shot = nullptr) {
    expectReadable(shot);
    expectLaidOut(shot);
    int w = gtk_widget_get_allocated_width(win), h = gtk_widget_get_allocated_height(win);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    gtk_widget_draw(win, cr);
    cairo_destroy(cr);
    expectFocusRing(s, shot);
    return s;
  }
  // A control the keyboard focused shows its ring in the picture: along its top or bottom edge
  // (one of them inside the window) most pixels are the ring's colour.
  void expectFocusRing(cairo_surface_t* s, const char* shot) {
    const auto ring = focusRingRect(host->view());
    if (!ring) return;
    const uint32_t colour = kFocusRingColor.toArgb() & 0xffffff;
    const Rect top{ring->x + 12, ring->y - 4, ring->width - 24, 4};
    const Rect bottom{ring->x + 12, ring->bottom(), ring->width - 24, 4};
    const double share = std::max(shareNear(s, colour, 40, top), shareNear(s, colour, 40, bottom));
    EXPECT_GT(share, 0.3) << shotName(shot) << ": the focused control shows no focus ring";
  }
  // Saves s as build/<preset>/<name>.
  static void save(cairo_surface_t* s, const char* name) {
    const std::string path = std::string(QUELVO_BINARY_DIR) + "/" + name;
    EXPECT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
  }
  // Saves the window as build/<preset>/<name>; answers the share of pixels near colour c.
  double shoot(const char* name, uint32_t c, int tolerance) {
    cairo_surface_t* s = snapshot(name);
    save(s, name);
    const double share = shareNear(s, c, tolerance);
    cairo_surface_destroy(s);
    return share;
  }
  // The share of pixels near colour c inside the control `key` (0 when it is not built).
  double shareNearIn(const std::string& key, uint32_t c, int tolerance) {
    Element* e = driver->find(key);
    if (!e) return 0;
    cairo_surface_t* s = snapshot();
    const double share = shareNear(s, c, tolerance, e->globalRect());
    cairo_surface_destroy(s);
    return share;
  }
  static double shareNear(cairo_surface_t* s, uint32_t c, int tol,
                          std::optional<Rect> within = std::nullopt) {
    cairo_surface_flush(s);
    const auto* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    int x0 = 0, y0 = 0, x1 = cairo_image_surface_get_width(s),
        y1 = cairo_image_surface_get_height(s);
    if (within) {
      x0 = std::max(x0, static_cast<int>(within->x));
      y0 = std::max(y0, static_cast<int>(within->y));
      x1 = std::min(x1, static_cast<int>(within->x + within->width));
      y1 = std::min(y1, static_cast<int>(within->y + within->height));
    }
    long n = 0, all = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
        auto d = [&](int sh) { return std::abs(int((p >> sh) & 0xff) - int((c >> sh) & 0xff)); };
        n += d(16) <= tol && d(8) <= tol && d(0) <= tol;
        ++all;
      }
    }
    return all ? static_cast<double>(n) / all : 0;
  }

  std::unique_ptr<RenderHost> host;
  std::unique_ptr<ScreenDriver> driver;
  GtkWidget* win = nullptr;
  bool first = false;
  BuildContext* page = nullptr;
};

}  // namespace quelvo::testing
