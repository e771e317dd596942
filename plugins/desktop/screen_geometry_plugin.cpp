/*
 * Describes the monitors of the default GDK display, with the full area, work area and scale
 * factor of each. The primary screen is picked from that same list, so both queries agree on what
 * a screen is.
 */
#include <gtk/gtk.h>

#include "desktop/plugins.h"
#include "platform/screen_geometry.h"

namespace quelvo::desktop {
namespace {

ScreenRect rectOf(const GdkRectangle& r) { return ScreenRect{r.x, r.y, r.width, r.height}; }

class GdkScreenGeometry : public ScreenGeometry {
 public:
  std::vector<ScreenInfo> screens() override {
    std::vector<ScreenInfo> out;
    GdkDisplay* display = gdk_display_get_default();
    // Without a display the list is empty, which primaryScreen reports as nullopt.
    if (!display) return out;
    // This may be null when no monitor is set as primary; then no entry is marked and
    // primaryScreen falls back to the first.
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    const int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
      GdkMonitor* m = gdk_display_get_monitor(display, i);
      GdkRectangle geometry, work;
      gdk_monitor_get_geometry(m, &geometry);
      gdk_monitor_get_workarea(m, &work);
      out.push_back(ScreenInfo{rectOf(geometry), rectOf(work), gdk_monitor_get_scale_factor(m),
                               m == primary});
    }
    return out;
  }

  std::optional<ScreenInfo> primaryScreen() override {
    auto all = screens();
    if (all.empty()) return std::nullopt;
    for (const auto& s : all) {
      if (s.primary) return s;
    }
    return all.front();
  }
};

}  // namespace

void registerScreenGeometry(PluginRegistrar& registrar) {
  registrar.provide<ScreenGeometry>(std::make_shared<GdkScreenGeometry>());
}

}  // namespace quelvo::desktop
