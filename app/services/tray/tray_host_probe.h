#pragma once
// Whether a StatusNotifier host is there to show a tray icon, asked on the D-Bus session bus.
#include <functional>
#include <memory>

#include "foundation/notifier.h"
#include "foundation/task.h"

typedef struct _GDBusConnection GDBusConnection;

namespace quelvo {

class TrayHostProbe {
 public:
  // A private connection to the session bus this process is told about; throws when none opens.
  static std::unique_ptr<TrayHostProbe> open();
  ~TrayHostProbe();
  TrayHostProbe(const TrayHostProbe&) = delete;
  TrayHostProbe& operator=(const TrayHostProbe&) = delete;

  // "org.kde.StatusNotifierWatcher" has an owner and says a host is registered; each question has
  // 2 s. Any failure answers false.
  Task<bool> hostRegistered();

 private:
  explicit TrayHostProbe(GDBusConnection* bus) : bus_(bus) {}
  GDBusConnection* bus_;
};

}  // namespace quelvo
