// ConfigImportActions: copy a protocol file's text, open a share link in an outside client app.
#include "channels/clipboard.h"
#include "channels/plugin_registry.h"
#include "localization/translations.h"
#include "pages/settings/protocol_config_files_page.h"
#include "services/config_import_text.h"
#include "services/quelvo_outbound_links.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/snack_bar.h"
#include "widgets/snack_notice.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// Declared ahead because the widget below names its state class as a template argument before that
// class is defined.
class ConfigImportActionsState;

// The hint, a copy button for the text and, for a share link, a button that opens it in an
// outside client app.
class ConfigImportActions : public StatefulOf<ConfigImportActions, ConfigImportActionsState> {
 public:
  explicit ConfigImportActions(std::string text) : text(std::move(text)) {}
  std::string text;
  std::string typeName() const override { return "ConfigImportActions"; }
};

class ConfigImportActionsState : public State<ConfigImportActions> {
 public:
  // When the widget is given another text, the "copied" label would refer to the old one, so it is
  // taken back. A rebuild with the same text keeps it.
  void didUpdateWidget(const ConfigImportActions& old) override {
    if (old.text != widget().text) _copied = false;
  }

  Widget build(BuildContext& context) override {
    BuildContext* at = &context;
    const std::string& text = widget().text;
    Widgets buttons{Expanded(OutlinedButton({.key = Key("copy-vpn-config"),
                                             .label = tr(_copied ? "config_copied" : "config_copy"),
                                             .icon = Icons::contentCopy,
                                             .onPressed = [this, at] { _copy(*at); }}))};
    // Plain configuration texts give no link here and get the copy button alone. When there is a
    // link, the handler captures its own copy of it, so it does not depend on this local.
    if (const auto link = configImportUri(text)) {
      buttons.push_back(SizedBox(8, 0));
      buttons.push_back(Expanded(OutlinedButton(
          {.key = Key("config-open-client"),
           .label = tr("config_open_client"),
           .icon = app_icons::openInNew,
           .onPressed = [this, at, uri = *link] { spawn(_open(*at, uri), "config open"); }})));
    }
    return Column(
        {Text(tr("config_import_hint"),
              {.style = {.size = 12, .color = app_colors::muted, .height = 1.3}}),
         SizedBox(0, 6), Row(std::move(buttons))},
        {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
  }

 private:
  // Shows a translated error notice whose key is built from the text key, such as
  // "snack-config_copy_failed". Without a snack bar host near the context it does nothing.
  static void _failed(BuildContext& context, const char* key) {
    if (auto* bars = nearestSnackBars(context))
      showSnackNotice(*bars, Key(std::string("snack-") + key), "operation_failed", "error",
                      tr(key));
  }

  // A missing clipboard service and a failed write are treated alike: both show the error and
  // leave the button's label as it was. The label changes only after a successful write.
  void _copy(BuildContext& context) {
    auto clipboard = platformService<Clipboard>();
    const bool copied = clipboard && clipboard->writeText(widget().text);
    if (!mounted()) return;
    if (!copied) {
      _failed(context, "config_copy_failed");
      return;
    }
    setState([this] { _copied = true; });
  }

  // The link is taken by value because the coroutine goes on after the tap handler has returned,
  // when a reference into the handler could be dangling.
  Task<void> _open(BuildContext& context, std::string uri) {
    const Alive alive = this->alive();
    bool opened = false;
    // An exception from the launch counts the same as an answer of false, so the user gets one
    // kind of failure notice and nothing escapes into spawn.
    try {
      Task<bool> launching = launchUrl(std::move(uri), LaunchMode::externalApplication);
      opened = co_await launching;
    } catch (const std::exception&) {
      opened = false;
    }
    // The page may have gone during the wait, so alive is tested before any member or the context
    // is used. A successful launch ends here without a notice.
    if (!alive || !mounted() || opened) co_return;
    _failed(context, "config_open_failed");
  }

  bool _copied = false;
};

}  // namespace

// Lets other files build the widget without seeing its class, which is local to this one. The
// caller's key is set on it, so several files on one page stay distinct.
Widget MakeConfigImportActions(std::string text, Key key) {
  auto w = std::make_shared<ConfigImportActions>(std::move(text));
  w->key = std::move(key);
  return w;
}

}  // namespace quelvo
