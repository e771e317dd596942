#include "desktop/desktop_notifications_plugin.h"

#include <libnotify/notify.h>

#include <map>

namespace quelvo::desktop {
namespace {

class LibnotifyNotifications : public DesktopNotifications {
 public:
  ~LibnotifyNotifications() override {
    for (auto& [id, note] : shown_) g_object_unref(note);
  }

  Task<void> show(int id, std::string title, std::string body) override {
    if (!notify_is_initted() && !notify_init("QuelvoVPN")) {
      throw PlatformException("unavailable", "libnotify could not start");
    }
    NotifyNotification* note = nullptr;
    if (auto it = shown_.find(id); it != shown_.end()) {
      note = it->second;
      notify_notification_update(note, title.c_str(), body.c_str(), nullptr);
    } else {
      note = notify_notification_new(title.c_str(), body.c_str(), nullptr);
      shown_[id] = note;
    }
    GError* error = nullptr;
    if (!notify_notification_show(note, &error)) {
      std::string message = error ? error->message : "not shown";
      g_clear_error(&error);
      throw PlatformException("unavailable", message);
    }
    co_return;
  }

 private:
  std::map<int, NotifyNotification*> shown_;
};

}  // namespace

std::shared_ptr<DesktopNotifications> makeLibnotifyNotifications() {
  return std::make_shared<LibnotifyNotifications>();
}

void registerDesktopNotifications(PluginRegistrar& registrar) {
  registrar.provide<DesktopNotifications>(makeLibnotifyNotifications());
}

}  // namespace quelvo::desktop
