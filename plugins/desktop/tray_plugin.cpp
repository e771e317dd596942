/*
 * Shows a tray icon with a menu and reports menu clicks by item key. The indicator is made by the
 * first setIcon; a menu or tooltip set earlier is kept and applied then. A click travels from
 * GTK's activate signal through the item's ItemData to clicked, which calls the listeners.
 * Destroying the tray icon leaves menu, tooltip and listeners in place, so a later setIcon brings
 * them back.
 */
#include "desktop/tray_plugin.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <map>

#include "desktop/plugins.h"
#include "foundation/app_id.h"
#include "foundation/notifier.h"

namespace quelvo::desktop {
namespace {

class AppIndicatorTray : public IndicatorTray,
                         public std::enable_shared_from_this<AppIndicatorTray> {
 public:
  GtkWidget* menuWidget() const override { return menu_; }
  bool hasIndicator() const override { return indicator_ != nullptr; }
  ~AppIndicatorTray() override {
    drop();
    // Destroying the menu also destroys its items, whose handlers hold a raw pointer to this
    // object. The unref then gives back the reference taken by g_object_ref_sink.
    if (menu_) {
      gtk_widget_destroy(menu_);
      g_object_unref(menu_);
    }
  }

  bool isAvailable() override { return true; }

  Task<void> setIcon(std::string imagePath) override {
    if (!indicator_) {
      indicator_ =
          app_indicator_new(kAppId, imagePath.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
      if (!indicator_) throw PlatformException("tray_error", "the indicator could not be made");
      app_indicator_set_title(indicator_, tooltip_.c_str());
      // An indicator shows only with a menu.
      if (!menu_) {
        menu_ = gtk_menu_new();
        // A new widget has only a floating reference. Sinking it makes this object an owner, so
        // the menu survives when drop releases the indicator.
        g_object_ref_sink(menu_);
        fillMenu({});
      }
      app_indicator_set_menu(indicator_, GTK_MENU(menu_));
      app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    } else {
      // An existing indicator is changed in place; the last argument is the icon's description for
      // accessibility.
      app_indicator_set_icon_full(indicator_, imagePath.c_str(), "QuelvoVPN");
    }
    return readyTask();
  }

  Task<void> setContextMenu(std::vector<TrayMenuItem> items) override {
    // The indicator keeps the one menu it was given: its items are replaced in place, which the
    // menu exporter sends as layout changes. A new menu would be a new root, and panels rebuild
    // the whole item for it.
    if (!menu_) {
      menu_ = gtk_menu_new();
      g_object_ref_sink(menu_);
    }
    fillMenu(items);
    return readyTask();
  }

  Task<void> setTooltip(std::string text) override {
    tooltip_ = std::move(text);
    if (indicator_) app_indicator_set_title(indicator_, tooltip_.c_str());
    return readyTask();
  }

  Task<void> destroy() override {
    drop();
    return readyTask();
  }

  Subscription addMenuClickListener(std::function<void(const std::string&)> listener) override {
    // Ids only count up, so a late unsubscribe cannot remove a newer listener.
    const int id = nextListener_++;
    listeners_[id] = std::move(listener);
    // A weak pointer lets the subscription outlive the tray without keeping it alive. It works
    // because makeIndicatorTray creates the object through make_shared.
    std::weak_ptr<AppIndicatorTray> weak = weak_from_this();
    return Subscription([weak, id] {
      if (auto self = weak.lock()) self->listeners_.erase(id);
    });
  }

 private:
  struct ItemData {
    AppIndicatorTray* tray;
    std::string key;
  };

  // Needs menu_ to exist already; both callers create it first. An empty list leaves a menu
  // without items.
  void fillMenu(const std::vector<TrayMenuItem>& items) {
    GtkWidget* menu = menu_;
    // GTK returns a separate list of the children, so they can be destroyed while it is walked;
    // g_list_free releases just the list.
    GList* old = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* l = old; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(old);
    for (const auto& item : items) {
      GtkWidget* w = item.separator ? gtk_separator_menu_item_new()
                                    : gtk_menu_item_new_with_label(item.label.c_str());
      gtk_widget_set_sensitive(w, item.enabled && !item.separator);
      // Separators and items without a key get no handler, so clicking them reports nothing.
      if (!item.separator && !item.key.empty()) {
        // The signal connection owns this data, and the notifier below deletes it once the handler
        // goes away with its item.
        auto* data = new ItemData{this, item.key};
        g_signal_connect_data(
            w, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer d) {
              auto* data = static_cast<ItemData*>(d);
              data->tray->clicked(data->key);
            }),
            data, [](gpointer d, GClosure*) { delete static_cast<ItemData*>(d); },
            GConnectFlags(0));
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
    }
    // GTK 3 widgets start hidden, so newly added items would not appear without this.
    gtk_widget_show_all(menu);
  }

  void clicked(const std::string& key) {
    auto listeners = listeners_;  // a listener may unsubscribe while called
    for (auto& [id, fn] : listeners) fn(key);
  }

  void drop() {
    if (indicator_) {
      // The icon is hidden before the reference is released. Setting the pointer to null makes a
      // second drop do nothing and lets setIcon build a new indicator.
      app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
      g_object_unref(indicator_);
      indicator_ = nullptr;
    }
  }

  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::string tooltip_ = "QuelvoVPN";
  std::map<int, std::function<void(const std::string&)>> listeners_;
  int nextListener_ = 0;
};

}  // namespace

std::shared_ptr<IndicatorTray> makeIndicatorTray() { return std::make_shared<AppIndicatorTray>(); }

void registerTray(PluginRegistrar& registrar) {
  registrar.provide<TrayService>(makeIndicatorTray());
}

}  // namespace quelvo::desktop
