#pragma once
// The application life-cycle source: follows the view's window (shown, focused, hidden,
// minimised) and the application's shutdown, and runs the exit handler before the process ends.
#include <gtk/gtk.h>

#include <chrono>
#include <map>
#include <memory>

#include "channels/app_lifecycle.h"

namespace quelvo {

// How long the ending process waits for the exit handler.
constexpr auto kExitHandlerLimit = std::chrono::seconds(3);

class GtkLifecycleSource : public AppLifecycle,
                           public std::enable_shared_from_this<GtkLifecycleSource> {
 public:
  // Follows the top-level window of `view` (once it has one) and the default GApplication.
  static std::shared_ptr<GtkLifecycleSource> create(GtkWidget* view);
  ~GtkLifecycleSource() override;

  AppLifecycleState state() override { return state_; }
  Subscription addStateListener(std::function<void(AppLifecycleState)> listener) override;
  void setExitHandler(std::function<Task<void>()> handler) override {
    exitHandler_ = std::move(handler);
  }

  // The application ends: state detached, then the exit handler, waited for up to the limit.
  // Runs once; later calls do nothing.
  void applicationEnding();

 private:
  explicit GtkLifecycleSource(GtkWidget* view);
  void attach();
  void watchWindow(GtkWindow* window);
  void update();
  void setState(AppLifecycleState next);

  static void onHierarchy(GtkWidget* view, GtkWidget* previous, gpointer self);
  static void onWindowChange(GtkWidget*, gpointer self);
  static void onActiveNotify(GObject*, GParamSpec*, gpointer self);
  static gboolean onWindowEvent(GtkWidget*, GdkEvent*, gpointer self);
  static void onShutdown(GApplication*, gpointer self);

  GtkWidget* view_;              // weak
  GtkWindow* window_ = nullptr;  // weak
  GApplication* app_ = nullptr;  // weak
  AppLifecycleState state_ = AppLifecycleState::hidden;
  bool ended_ = false;
  std::function<Task<void>()> exitHandler_;
  // Held while an application runs, so the exit handler still runs after the view is gone.
  std::shared_ptr<GtkLifecycleSource> untilShutdown_;
  std::map<int, std::function<void(AppLifecycleState)>> listeners_;
  int nextListener_ = 0;
};

}  // namespace quelvo
