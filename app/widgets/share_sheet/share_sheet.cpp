/*
 * Shows a text in a bottom sheet with copy and e-mail buttons and tells the caller whether it was
 * shared. The outcome travels through one shared flag: showShareSheet creates it, the builder
 * hands it to the widget, the state's actions set it, and showShareSheet reads it once the sheet
 * has closed. Copying leaves the sheet open with a confirmation, while a successful e-mail
 * hand-over closes it.
 */
#include "widgets/share_sheet/share_sheet.h"

#include <memory>

#include "channels/clipboard.h"
#include "channels/plugin_registry.h"
#include "localization/translations.h"
#include "services/my_api/uri_component.h"
#include "services/quelvo_outbound_links.h"
#include "utils/my_navigator.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/bottom_sheet.h"
#include "widgets/controls.h"
#include "widgets/semantics.h"
#include "widgets/sheet_handle.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

class ShareSheetState;

struct ShareSheetWidget : public StatefulOf<ShareSheetWidget, ShareSheetState> {
  std::string text, subject;
  std::shared_ptr<bool> shared;  // the caller's: set once the text went somewhere
  std::string typeName() const override { return "ShareSheet"; }
};

class ShareSheetState : public quelvo::State<ShareSheetWidget> {
 public:
  Widget build(BuildContext& context) override {
    // Kept as a pointer so that the button's callback can capture it and pass the context on to
    // _email.
    BuildContext* at = &context;
    Widgets rows{SheetHandle(app_colors::mutedSoft), SizedBox(0, 16),
                 Container({.padding = EdgeInsets::all(12),
                            .decoration = BoxDecoration{.color = app_colors::sheetCard,
                                                        .radius = BorderRadius::circular(12)},
                            .child = Text(widget().text,
                                          {.key = Key("share-sheet-text"),
                                           .style = {.size = 14.0, .color = app_colors::sheetText},
                                           .maxLines = 8,
                                           .overflow = TextOverflow::ellipsis,
                                           .selectable = true})}),
                 SizedBox(0, 16)};
    if (_copied) {
      rows.push_back(Text(tr("copied"), {.key = Key("share-sheet-copied"),
                                         .style = {.size = 13.0, .color = signal_colors::success},
                                         .align = TextAlign::center}));
      rows.push_back(SizedBox(0, 10));
    }
    rows.push_back(Row(
        {Expanded(OutlinedButton({.key = Key("share-sheet-copy"),
                                  .label = tr("copy"),
                                  .icon = Icons::contentCopy,
                                  .onPressed = [this] { _copy(); },
                                  .height = 48,
                                  .expand = true})),
         Expanded(FilledButton({.key = Key("share-sheet-email"),
                                .label = tr("email"),
                                .icon = Icons::email,
                                .onPressed = [this, at] { spawn(_email(*at), "share by e-mail"); },
                                .height = 48,
                                .expand = true}))},
        {.spacing = 12}));
    return Padding(EdgeInsets::only(24, 12, 24, 24),
                   Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min}));
  }

 private:
  // Succeeds only when there is a clipboard service and it accepts the text. A failed attempt
  // after a good one takes the confirmation away again, but the shared flag stays set, as the text
  // did go out once.
  void _copy() {
    auto clipboard = platformService<Clipboard>();
    const bool took = clipboard && clipboard->writeText(widget().text);
    if (took) *widget().shared = true;
    setState([this, took] { _copied = took; });
  }
  Task<void> _email(BuildContext& context) {
    // Taken before the wait, because the sheet may be closed while the mail program is being
    // opened. After that neither this state nor the context may be touched, so alive is tested
    // first.
    const Alive alive = this->alive();
    Task<bool> opening = launchUrl(shareSheetMailto(widget().text, widget().subject));
    const bool opened = co_await opening;
    // When nothing could be opened the sheet stays up, and the text can still be copied.
    if (!alive || !opened) co_return;
    *widget().shared = true;
    // Has to follow the setting of the flag: closing the sheet lets showShareSheet go on and read
    // it.
    MyNavigator::pop(context);
  }
  bool _copied = false;
};

}  // namespace

// No recipient is given. Encoding keeps characters of the text from being read as part of the
// link: a raw & in the subject would end it and start another field.
std::string shareSheetMailto(const std::string& text, const std::string& subject) {
  return "mailto:?subject=" + encodeUriComponent(subject) + "&body=" + encodeUriComponent(text);
}

Task<ShareSheetResult> showShareSheet(BuildContext& context, std::string text, std::string subject,
                                      Rect anchor) {
  (void)anchor;
  // On the heap with shared ownership, because the builder, the widget and this coroutine all hold
  // it.
  auto shared = std::make_shared<bool>(false);
  Task<std::optional<std::any>> showing = showModalBottomSheet(
      context, {.builder = [text = std::move(text), subject = std::move(subject),
                            shared](BuildContext&) -> Widget {
                  auto w = std::make_shared<ShareSheetWidget>();
                  // Copied, not moved, so that the builder can run more than once and still have
                  // its texts.
                  w->text = text;
                  w->subject = subject;
                  w->shared = shared;
                  return w;
                },
                .name = "share-sheet"});
  // The sheet's own result is ignored; closing it after a copy still counts as shared.
  co_await showing;
  co_return *shared ? ShareSheetResult::shared : ShareSheetResult::dismissed;
}

}  // namespace quelvo
