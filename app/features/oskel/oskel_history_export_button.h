#pragma once
// The panel header's export of the whole conversation: the controller's document goes to the
// platform's artifact saver (a save dialog on the desktop), and a snack bar tells the outcome.
#include <memory>
#include <string>

#include "features/oskel/oskel_controller.h"
#include "foundation/task.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr const char* kOskelArtifactChannel = "artifact_export";  // after "<app id>/"
inline constexpr const char* kOskelExportFileName = "Oskel-history.json";

class OskelHistoryExportButton : public StatefulWidget {
 public:
  explicit OskelHistoryExportButton(OskelController* controller) : controller(controller) {}
  // The process-wide controller; it outlives every button.
  OskelController* controller;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "OskelHistoryExportButton"; }
};
Widget MakeOskelHistoryExportButton(OskelController& controller);

class _OskelHistoryExportButtonState : public State<OskelHistoryExportButton> {
 public:
  Widget build(BuildContext& context) override;
  Task<void> save();

  bool _saving = false;

 private:
  void _tell(bool saved);
};

}  // namespace quelvo
