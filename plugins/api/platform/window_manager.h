#pragma once
// The main window: size, position, show, hide, focus, taskbar, and close prevention.
#include <functional>

#include "foundation/notifier.h"

namespace quelvo {

struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

struct WindowPosition {
  int x = 0;
  int y = 0;
  friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

enum class WindowEvent { close, minimize, restore, focus, blur, show, hide };

class WindowManager {
 public:
  static constexpr const char* kServiceName = "window_manager";
  virtual ~WindowManager() = default;
  virtual void ensureInitialized() = 0;
  // While on, closing the window raises WindowEvent::close instead of closing it.
  virtual void setPreventClose(bool prevent) = 0;
  virtual bool isPreventClose() = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool isVisible() = 0;
  virtual void focus() = 0;
  virtual bool isFocused() = 0;
  virtual void minimize() = 0;
  virtual void restore() = 0;
  virtual bool isMinimized() = 0;
  virtual void setSkipTaskbar(bool skip) = 0;
  virtual WindowSize size() = 0;
  virtual void setSize(WindowSize size) = 0;
  virtual WindowPosition position() = 0;
  virtual void setPosition(WindowPosition position) = 0;
  // Closes the window for good; the application ends with it.
  virtual void destroy() = 0;
  [[nodiscard]] virtual Subscription addListener(std::function<void(WindowEvent)> listener) = 0;
};

}  // namespace quelvo
