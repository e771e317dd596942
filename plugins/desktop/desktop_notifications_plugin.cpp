/*
 * Shows notices through libnotify and routes clicks and closes back to one callback. initialize()
 * belongs first: it stores the callback and the default label and learns what the server supports.
 * Without it show() can still start libnotify, but it adds no extra buttons, escapes nothing and
 * its responses are dropped. Each id has one Entry in shown_, created or reused by show(), whose
 * address is what the libnotify callbacks receive.
 */
#include "desktop/desktop_notifications_plugin.h"

#include <libnotify/notify.h>

#include <map>
#include <memory>

namespace quelvo::desktop {
namespace {

constexpr const char* kLibnotifyDefaultAction = "default";

class LibnotifyNotifications : public DesktopNotifications {
 public:
  // The "closed" handler holds a raw Entry pointer, so it is disconnected before the entries go; a
  // notice kept alive by another reference could otherwise call into freed memory.
  ~LibnotifyNotifications() override {
    for (auto& [id, entry] : shown_) {
      g_signal_handlers_disconnect_by_data(entry->note, entry.get());
      g_object_unref(entry->note);
    }
  }

  Task<bool> initialize(std::string defaultActionLabel, OnResponse onResponse) override {
    defaultLabel_ = std::move(defaultActionLabel);
    onResponse_ = std::move(onResponse);
    if (!notify_is_initted() && !notify_init("QuelvoVPN")) co_return false;
    char *name = nullptr, *vendor = nullptr, *version = nullptr, *spec = nullptr;
    // A started libnotify does not prove that a server is running; this query needs one to reply.
    const bool answered = notify_get_server_info(&name, &vendor, &version, &spec);
    g_free(name);
    g_free(vendor);
    g_free(version);
    g_free(spec);
    if (!answered) co_return false;
    // Reset so that a repeated call does not keep the abilities of an earlier server.
    actions_ = markup_ = false;
    GList* caps = notify_get_server_caps();
    for (GList* c = caps; c != nullptr; c = c->next) {
      const std::string cap = static_cast<const char*>(c->data);
      if (cap == "actions") actions_ = true;
      if (cap == "body-markup") markup_ = true;
    }
    g_list_free_full(caps, g_free);
    co_return true;
  }

  Task<void> show(int id, std::string title, std::string body, DesktopNotificationDetails details,
                  std::string payload) override {
    if (!notify_is_initted() && !notify_init("QuelvoVPN")) {
      throw PlatformException("unavailable", "libnotify could not start");
    }
    // A server that reads markup would otherwise take a site name or a title as markup.
    if (markup_) {
      title = escaped(title);
      body = escaped(body);
    }
    Entry* entry = nullptr;
    // Entries stay in the map after their notice closes, so a reused id updates the same object.
    // Its actions are cleared first, or buttons whose keys are not in the new set would remain.
    if (auto it = shown_.find(id); it != shown_.end()) {
      entry = it->second.get();
      notify_notification_update(entry->note, title.c_str(), body.c_str(), nullptr);
      notify_notification_clear_actions(entry->note);
    } else {
      auto made = std::make_unique<Entry>();
      made->self = this;
      made->id = id;
      made->note = notify_notification_new(title.c_str(), body.c_str(), nullptr);
      g_signal_connect(made->note, "closed", G_CALLBACK(onClosed), made.get());
      entry = made.get();
      // Moving the pointer leaves the Entry itself in place, so the address given to the signal
      // stays valid.
      shown_[id] = std::move(made);
    }
    // Read when a response arrives, so after a replacement clicks and closes carry the newest
    // payload.
    entry->payload = std::move(payload);
    // Added even if the server announced no actions, unlike the buttons below.
    notify_notification_add_action(entry->note, kLibnotifyDefaultAction, defaultLabel_.c_str(),
                                   onAction, entry, nullptr);
    if (actions_) {
      for (const auto& action : details.actions) {
        notify_notification_add_action(entry->note, action.key.c_str(), action.label.c_str(),
                                       onAction, entry, nullptr);
      }
    }
    GError* error = nullptr;
    if (!notify_notification_show(entry->note, &error)) {
      // The text is copied before g_clear_error() frees it. The entry stays in shown_ after a
      // failure, so the next show() with this id takes the update branch.
      std::string message = error ? error->message : "not shown";
      g_clear_error(&error);
      throw PlatformException("unavailable", message);
    }
    co_return;
  }

  Task<void> cancel(int id) override {
    auto it = shown_.find(id);
    // Cancelling an id that was never shown is no error.
    if (it == shown_.end()) co_return;
    GError* error = nullptr;
    if (!notify_notification_close(it->second->note, &error)) {
      std::string message = error ? error->message : "not closed";
      g_clear_error(&error);
      throw PlatformException("unavailable", message);
    }
  }

 private:
  struct Entry {
    LibnotifyNotifications* self = nullptr;
    int id = 0;
    NotifyNotification* note = nullptr;
    std::string payload;
  };

  static std::string escaped(const std::string& text) {
    gchar* e = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
    std::string out = e;
    g_free(e);
    return out;
  }

  static void onAction(NotifyNotification*, char* action, gpointer data) {
    auto* entry = static_cast<Entry*>(data);
    DesktopNotificationResponse response{entry->id, entry->payload, std::nullopt, false};
    // A body click arrives with the key "default" and leaves actionKey empty, while a button with
    // the key "retry" reports "retry". A button keyed "default" could not be told from a body
    // click.
    if (action != nullptr && std::string(action) != kLibnotifyDefaultAction)
      response.actionKey = std::string(action);
    if (entry->self->onResponse_) entry->self->onResponse_(response);
  }

  // The reason for closing is not read: a timeout, a dismissal by the user and a cancel() all
  // report dismissed as true.
  static void onClosed(NotifyNotification*, gpointer data) {
    auto* entry = static_cast<Entry*>(data);
    if (entry->self->onResponse_)
      entry->self->onResponse_({entry->id, entry->payload, std::nullopt, true});
  }

  // Owns the entries by notice id; nothing is erased before the destructor, which keeps the
  // callbacks' pointers valid.
  std::map<int, std::unique_ptr<Entry>> shown_;
  std::string defaultLabel_ = "Open";
  OnResponse onResponse_;
  bool actions_ = false;
  bool markup_ = false;
};

}  // namespace

std::shared_ptr<DesktopNotifications> makeLibnotifyNotifications() {
  return std::make_shared<LibnotifyNotifications>();
}

void registerDesktopNotifications(PluginRegistrar& registrar) {
  registrar.provide<DesktopNotifications>(makeLibnotifyNotifications());
}

}  // namespace quelvo::desktop
