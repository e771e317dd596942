#pragma once
// The hook through which the view hosts the application's root: the renderer installs a factory
// whose host owns the GtkWidget that shows the root element tree and reports when the first root
// build is laid out. Without one, the view shows a plain placeholder.
#include <functional>
#include <memory>

typedef struct _GtkWidget GtkWidget;

namespace quelvo {

class RootHost {
 public:
  virtual ~RootHost() = default;
  // The widget the view packs; the host keeps it alive while it lives.
  virtual GtkWidget* widget() = 0;
  // Called once when the first root build is laid out. It must not wait for a draw: the window
  // may stay hidden.
  virtual void setFirstLayoutCallback(std::function<void()> callback) = 0;
  // The application's entry has returned.
  virtual void applicationStarted() {}
};

using RootHostFactory = std::function<std::unique_ptr<RootHost>()>;

// Answers the previous factory. Null restores the placeholder.
RootHostFactory setRootHostFactory(RootHostFactory factory);

// A host that shows only the product name; its first layout is reported right after the entry
// returned.
std::unique_ptr<RootHost> makePlaceholderRootHost();

}  // namespace quelvo
