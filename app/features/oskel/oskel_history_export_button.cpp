/*
 * Draws the export button and runs one export per press: the controller builds the document, a
 * method channel hands it to the platform's saver, and a snack bar shows the result. The state's
 * _saving flag links the two halves, as build shows a spinner and drops the press handler while
 * save is under way. Since save suspends twice, it compares the controller's generation and its
 * own Alive token afterwards.
 */
#include "features/oskel/oskel_history_export_button.h"

#include <cstdint>
#include <vector>

#include "channels/channel_names.h"
#include "channels/method_channel.h"
#include "channels/plugin_registry.h"
#include "features/oskel/oskel_colors.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/snack_bar.h"
#include "widgets/snack_notice.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

constexpr Logger kOskelExportLog("OSKEL");

// The saver's answer: "completed", "cancelled" or anything else (not saved).
Task<std::string> oskelSaveArtifact(std::string document) {
  PluginRegistry* registry = PluginRegistry::current();
  // Without a registry there is no messenger to call. The word returned is neither "completed" nor
  // "cancelled", so save reports a failure.
  if (registry == nullptr) co_return std::string("unavailable");
  const MethodChannel channel(registry->messenger(), appChannel(kOskelArtifactChannel));
  EncodableMap arguments;
  arguments[EncodableValue("fileName")] = EncodableValue(kOskelExportFileName);
  arguments[EncodableValue("mediaType")] = EncodableValue("application/json");
  // Copied into a byte vector, so the value carries the document byte for byte.
  arguments[EncodableValue("bytes")] =
      EncodableValue(std::vector<uint8_t>(document.begin(), document.end()));
  auto calling = channel.invoke("saveArtifact", EncodableValue(std::move(arguments)));
  const MethodResult answer = co_await calling;
  if (!answer.isSuccess()) co_return std::string("failed");
  const std::string* text = answer.value().asString();
  // A success whose value is not text counts as a failure too.
  co_return text ? *text : std::string("failed");
}

}  // namespace

std::unique_ptr<StateBase> OskelHistoryExportButton::createState() const {
  return std::make_unique<_OskelHistoryExportButtonState>();
}

Widget MakeOskelHistoryExportButton(OskelController& controller) {
  return make<OskelHistoryExportButton>(&controller);
}

Widget _OskelHistoryExportButtonState::build(BuildContext&) {
  const OskelController& c = *widget().controller;
  std::function<void()> tap;
  // Left empty while an export runs or the controller is busy, so a press then cannot start a
  // second export.
  if (!_saving && !c.busy) tap = [this] { spawn(save(), "oskel export"); };
  Widget ring;
  if (_saving)
    ring = SizedBox({.width = 18, .height = 18, .child = Spinner({.thickness = 2, .size = 18})});
  return SizedBox({.width = 44,
                   .child = IconButton({.key = Key("oskel-history-export"),
                                        .icon = app_icons::shareExport,
                                        .child = ring,
                                        .onPressed = std::move(tap),
                                        .tooltip = tr("oskel_export"),
                                        .foreground = kOskelText})});
}

Task<void> _OskelHistoryExportButtonState::save() {
  OskelController* c = widget().controller;
  const int64_t generation = c->_generation;
  // Taken before the first await, since the state may be gone when the coroutine resumes; members
  // are touched only after asking it.
  const Alive alive = this->alive();
  setState([&] { _saving = true; });
  std::string answer;
  bool failed = false;
  try {
    auto exporting = c->exportHistory();
    std::string document = co_await exporting;
    // The conversation changed while the document was being built, so it is dropped without a
    // notice and only the spinner is cleared.
    if (!alive || c->_generation != generation) {
      if (alive) setState([&] { _saving = false; });
      co_return;
    }
    auto saving = oskelSaveArtifact(std::move(document));
    answer = co_await saving;
  } catch (const std::exception& e) {
    kOskelExportLog.debug("history export failed: {}", e.what());
    failed = true;
  }
  if (!alive) co_return;
  // A cancelled dialog gets no notice, and neither does an export whose conversation has since
  // changed. The spinner is cleared in both cases.
  if (c->_generation == generation && (failed || answer != "cancelled"))
    _tell(!failed && answer == "completed");
  setState([&] { _saving = false; });
}

void _OskelHistoryExportButtonState::_tell(bool saved) {
  SnackBarHostState* bars = rootSnackBars();
  // With no snack bar host the outcome goes unshown.
  if (bars == nullptr) return;
  const char* reason = saved ? "oskel_history_export_saved" : "operation_failed";
  showSnackNotice(*bars, Key(std::string("oskel-export-") + (saved ? "saved" : "failed")), reason,
                  saved ? "info" : "error",
                  tr(saved ? "oskel_export_saved" : "oskel_export_failed"));
}

}  // namespace quelvo
