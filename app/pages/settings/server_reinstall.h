#pragma once
// The reinstall of the server settings page: confirmed, sent, and on success the reconfiguration
// clock starts, the services are refreshed and the page closes with true.
#include <chrono>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "pages/settings/server_operation_seams.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr auto kReinstallClosePause = std::chrono::milliseconds(400);

class ServerReinstall {
 public:
  explicit ServerReinstall(ServerOperationPage& page) : page_(page) {}
  bool _canReinstall() const { return !page_.operationService()->isSharedVpn(); }
  Task<void> _confirmAndReinstall();
  bool reinstalling() const { return _reinstalling; }
  // The last reinstall's error (the change of IP address shares this line).
  std::optional<std::string> _operationError;

 private:
  Task<bool> _showReinstallDialog();
  ServerOperationPage& page_;
  bool _reinstalling = false;
};

// The reinstall button in the page's danger colours (a loading ring while one runs).
Widget ReinstallButton(bool reinstalling, std::function<void()> onPressed);
// A red error line under the sections.
Widget OperationErrorLine(const std::string& text, const char* key);

}  // namespace quelvo
