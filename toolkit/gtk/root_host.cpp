#include "gtk/root_host.h"

#include <gtk/gtk.h>

#include "foundation/scheduler.h"

namespace quelvo {
namespace {

RootHostFactory& factorySlot() {
  static RootHostFactory factory;
  return factory;
}

class PlaceholderRootHost : public RootHost {
 public:
  PlaceholderRootHost() : widget_(gtk_event_box_new()) {
    g_object_ref_sink(widget_);
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(widget_), FALSE);
    gtk_widget_set_hexpand(widget_, TRUE);
    gtk_widget_set_vexpand(widget_, TRUE);
    // Only the product's name, on the view's background.
    GtkWidget* name = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(name),
                         "<span foreground=\"#FFFFFF\" size=\"x-large\">QuelvoVPN</span>");
    gtk_widget_show(name);
    gtk_container_add(GTK_CONTAINER(widget_), name);
  }
  ~PlaceholderRootHost() override {
    *alive_ = false;
    g_object_unref(widget_);
  }

  GtkWidget* widget() override { return widget_; }
  void setFirstLayoutCallback(std::function<void()> callback) override {
    callback_ = std::move(callback);
  }
  void applicationStarted() override {
    // Nothing to lay out: the first frame is due on the next pass.
    scheduler().post([this, alive = alive_] {
      if (*alive && callback_) callback_();
    });
  }

 private:
  GtkWidget* widget_;
  std::function<void()> callback_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

RootHostFactory setRootHostFactory(RootHostFactory factory) {
  auto previous = std::move(factorySlot());
  factorySlot() = std::move(factory);
  return previous;
}

std::unique_ptr<RootHost> makePlaceholderRootHost() {
  return std::make_unique<PlaceholderRootHost>();
}

namespace detail {
std::unique_ptr<RootHost> makeRootHost() {
  if (auto& f = factorySlot()) {
    if (auto host = f()) return host;
  }
  return makePlaceholderRootHost();
}
}  // namespace detail

}  // namespace quelvo
