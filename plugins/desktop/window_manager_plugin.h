/*
 * Adapts one GtkWindow to the WindowManager interface. The close guard and the minimized state are
 * answered inline from fields, while the other window operations are defined out of line. Static
 * handlers shaped for GTK signals sit beside a map of callbacks, keyed by integer, that take
 * WindowEvent values.
 */
#pragma once
// The window manager over one GTK window.
#include <gtk/gtk.h>

#include <map>

#include "platform/window_manager.h"

namespace quelvo::desktop {

class GtkWindowManager : public WindowManager {
 public:
  explicit GtkWindowManager(GtkWindow* window);
  ~GtkWindowManager() override;
  GtkWindowManager(const GtkWindowManager&) = delete;
  GtkWindowManager& operator=(const GtkWindowManager&) = delete;

  void ensureInitialized() override {}
  void setPreventClose(bool prevent) override { preventClose_ = prevent; }
  bool isPreventClose() override { return preventClose_; }
  void show() override;
  void hide() override;
  bool isVisible() override;
  void focus() override;
  bool isFocused() override;
  void minimize() override;
  void restore() override;
  bool isMinimized() override { return minimized_; }
  void setSkipTaskbar(bool skip) override;
  WindowSize size() override;
  void setSize(WindowSize size) override;
  WindowPosition position() override;
  void setPosition(WindowPosition position) override;
  void destroy() override;
  Subscription addListener(std::function<void(WindowEvent)> listener) override;

 private:
  // GTK calls plain C functions, so these handlers are static and receive the object through the
  // user-data pointer. A gboolean result of TRUE stops further handling, which for a delete
  // request includes the default destruction of the window.
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onState(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onFocusOut(GtkWidget*, GdkEvent*, gpointer self);
  static void onShow(GtkWidget*, gpointer self);
  static void onHide(GtkWidget*, gpointer self);
  void emit(WindowEvent event);

  GtkWindow* window_;  // weak: null once destroyed
  bool preventClose_ = false;
  // isMinimized answers from this flag without querying GTK.
  bool minimized_ = false;
  std::shared_ptr<std::map<int, std::function<void(WindowEvent)>>> listeners_;
  int nextListener_ = 0;
};

}  // namespace quelvo::desktop
