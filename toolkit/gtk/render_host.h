#pragma once
// The GTK renderer: a drawing area that shows a RootView's element tree, feeds it size, media,
// pointer, wheel and keyboard input (through an input method), and repaints when a frame asks.
// It is the RootHost the view packs and the AppHost that runApp() hands the app's root to.
//
//   installRenderHost();                   // once, before the view is created
//   ... the view creates its host through the root-host factory; the app's entry calls
//   runApp(MyRoot()) and the host mounts it; the first frame's layout fires the view's callback.
#include <functional>
#include <memory>
#include <set>

#include "gtk/accessible.h"
#include "gtk/root_host.h"
#include "widgets/app_host.h"
#include "widgets/root_view.h"

namespace quelvo {

class RenderHost : public RootHost, public AppHost {
 public:
  RenderHost();
  ~RenderHost() override;
  RenderHost(const RenderHost&) = delete;
  RenderHost& operator=(const RenderHost&) = delete;

  GtkWidget* widget() override { return area_; }
  void setFirstLayoutCallback(std::function<void()> callback) override;
  void applicationStarted() override;
  void mount(Widget root) override;
  RootView& view() { return *view_; }
  AccessibilityBridge& accessibility() { return *accessibility_; }

 private:
  struct Signals;
  GtkWidget* area_;
  void* im_;  // GtkIMContext
  std::unique_ptr<RootView> view_;
  std::unique_ptr<AccessibilityBridge> accessibility_;
  std::function<void()> firstLayout_;
  bool firstLayoutSent_ = false;
  bool mounted_ = false;
  std::set<unsigned> heldKeys_;  // hardware codes pressed and not yet released
  AppHost* previousHost_ = nullptr;
  GtkWidget* toplevel_ = nullptr;  // weak: the window whose minimising hides the view
  bool minimised_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  friend struct Signals;
  void syncSettings();
  void syncShown();
  void watchToplevel();
  void reportFirstLayout();
};

// Makes the view create RenderHosts (answers the previous factory) and registers the fonts.
RootHostFactory installRenderHost();

}  // namespace quelvo
