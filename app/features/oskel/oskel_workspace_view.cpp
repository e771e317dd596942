// The panel's view: where it stands, its height rule and handle, the header, the list and the
// composer, rebuilt from the controller on every notification.
#include "features/oskel/oskel_colors.h"
#include "features/oskel/oskel_history_export_button.h"
#include "features/oskel/oskel_voice.h"
#include "features/oskel/oskel_workspace.h"
#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "widgets/animation.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/controls.h"
#include "widgets/inherited.h"
#include "widgets/logos/oskel_avatar.h"
#include "widgets/notice_impression.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// Lays the panel out over or beside the application and fills it from the controller. build
// measures the window, stores the geometry and adds _panel only while the chat is open; _panel
// stacks _header, _list and _below and animates the height. The stored _geometry is shared with
// the drag handlers, so it has to be set before the panel is built. Handlers are left empty while
// the controller is busy, and sign-in decides whether _below ends in a composer or a sign-in
// button.
constexpr Color kOskelPanelFill = Color::rgb(0x10182B);

const char* const kOskelPromptKeys[] = {"oskel_prompt_vpn", "oskel_prompt_services",
                                        "oskel_prompt_payments", "oskel_prompt_help"};

// The curve is built once on first use, so the returned reference stays valid for the whole run.
// Its control points keep the eased value between 0 and 1, so the height does not overshoot its
// target.
const Curve& oskelPanelCurve() {
  static const Curve curve = Curves::cubic(0.65, 0, 0.35, 1);  // ease in and out, cubic
  return curve;
}

// A maxLines of 0 selects clipping; a positive limit ends the cut line with an ellipsis.
Widget oskelPanelText(const std::string& text, double size, Color color, bool bold = false,
                      int maxLines = 0) {
  return Text(text, {.style = {.size = size,
                               .weight = bold ? std::optional(FontWeight::bold) : std::nullopt,
                               .color = color},
                     .maxLines = maxLines,
                     .overflow = maxLines ? TextOverflow::ellipsis : TextOverflow::clip});
}

}  // namespace

Widget _OskelWorkspaceState::build(BuildContext&) {
  return LayoutBuilder([this](BuildContext& context, const Constraints& k) {
    const OskelController& c = oskelController();
    const MediaData& media = mediaOf(context);
    const bool wide = k.maxWidth >= kOskelWideWindow;
    // The keyboard takes height away like the insets do, and a negative inset counts as 0. For
    // example, a height of 800 with padding 40 and 30 and a keyboard of 300 leaves 430.
    const double available = k.maxHeight - media.padding.top - media.padding.bottom -
                             std::max(media.viewInsets.bottom, 0.0);
    _geometry = oskelPanelGeometry(available, media.size.height, _dragHeight, _expanded);
    Widgets layers;
    // The application is the first layer whether or not the panel is open; only its left edge
    // moves. In a window 1200 wide with the chat open it starts at 390 and keeps 810. Below 1000
    // it keeps the full width and the panel is painted over it.
    layers.push_back(Positioned({.left = wide && c.isOpen ? kOskelSidePanelWidth : 0,
                                 .top = 0,
                                 .right = 0,
                                 .bottom = 0,
                                 .child = widget().child}));
    if (c.isOpen) {
      PositionedOptions at{.left = 0, .top = 0, .bottom = 0};
      // A wide window fixes the panel's width, while a narrow one pins it to the right edge too.
      if (wide)
        at.width = kOskelSidePanelWidth;
      else
        at.right = 0;
      at.child = _panel(context, _geometry, media.reducedMotion);
      layers.push_back(Positioned(std::move(at)));
    }
    return Stack(std::move(layers), {.fit = StackFit::expand});
  });
}

Widget _OskelWorkspaceState::_panel(BuildContext& context, const OskelPanelGeometry& g,
                                    bool reducedMotion) {
  const MediaData& media = mediaOf(context);
  // During a drag the height has to follow the finger at once, so the animation takes no time;
  // reduced motion uses the same path. Otherwise the duration belongs to the height being moved
  // to, as _expanded has already changed when this runs.
  const bool still = _dragHeight.has_value() || reducedMotion;
  const Duration duration =
      still ? Duration(0) : (_expanded ? kOskelExpandDuration : kOskelCompactDuration);
  Widget body =
      Container({.decoration = BoxDecoration{.color = kOskelPanelFill,
                                             .border = {.width = 1, .color = app_colors::hairline},
                                             .radius = BorderRadius::circular(18)},
                 .child = Column({_header(g), Expanded(_list()), _below()})});
  // The bottom padding is 0 because the available height in the geometry already leaves out the
  // lower inset and the keyboard.
  return Padding(
      EdgeInsets::only(media.padding.left, media.padding.top, media.padding.right, 0),
      TweenBuilder({.key = Key("oskel-chat-panel"),
                    .end = g.height,
                    .duration = duration,
                    .curve = oskelPanelCurve(),
                    .builder = [g, body](BuildContext&, double h) -> Widget {
                      // The gap above the panel is worked out from the animated height, so it
                      // closes in step with the growth. With compact 400, available 800 and h at
                      // 600, t is 0.5 and half the gap remains. When the panel cannot resize, or
                      // the two heights leave nothing to divide by, t is 0 and the full gap stays.
                      const double t = g.canResize && g.available > g.compact
                                           ? (h - g.compact) / (g.available - g.compact)
                                           : 0;
                      return Align({.alignment = Alignment::topCenter(),
                                    .child = Padding(EdgeInsets::only(0, g.gap * (1 - t), 0, 0),
                                                     SizedBox({.key = Key("oskel-panel-size"),
                                                               .height = h,
                                                               .child = body}))});
                    }}));
}

Widget _OskelWorkspaceState::_header(const OskelPanelGeometry& g) {
  OskelController& c = oskelController();
  const bool signedIn = MyAPI::auth();
  const bool canResize = g.canResize;
  // The handle answers both a tap, which flips _expanded and lets _panel animate to the new
  // height, and a vertical drag. When the geometry does not allow resizing, the button has no
  // handler and the drag axis is none.
  Widget handle = IconButton(
      {.key = Key("oskel-toggle-height"),
       .icon = _expanded ? app_icons::arrowUpward : app_icons::arrowDown,
       .onPressed =
           canResize ? std::function<void()>([this] { setState([&] { _expanded = !_expanded; }); })
                     : std::function<void()>(),
       .tooltip = tr(_expanded ? "oskel_height_compact" : "oskel_height_expand"),
       .foreground = kOskelText});
  handle = GestureDetector(
      {.dragAxis =
           canResize ? GestureHandlers::DragAxis::vertical : GestureHandlers::DragAxis::none,
       .onDragStart = [this](Offset) { _dragStart(); },
       .onDragUpdate = [this](Offset d) { _dragUpdate(d.y); },
       .onDragEnd = [this](Offset v) { _dragEnd(v.y); },
       .opaque = false,
       .child = Semantics({.selected = _expanded,
                           .child = SizedBox({.width = 44, .height = 44, .child = handle})})});
  std::function<void()> refresh;
  // Refreshing needs a signed-in account, while clearing below needs only an idle controller and
  // at least one message.
  if (!c.busy && signedIn) refresh = [] { spawn(oskelController().load(), "oskel refresh"); };
  std::function<void()> clear;
  if (!c.busy && !c.messages.empty()) clear = [this] { _clear(); };
  return Padding(
      EdgeInsets::only(12, 8, 4, 4),
      Row({oskelAvatar({.key = Key("oskel-header-avatar"),
                        .size = 36,
                        .animate = false,
                        .state = OskelOrbitState::idle}),
           SizedBox(10, 0),
           Expanded(Column({oskelPanelText("Ask Oskel", 16, kOskelText, true, 1),
                            oskelPanelText(tr("oskel_subtitle"), 12, kOskelMuted, false, 1)},
                           {.crossAxisAlignment = CrossAxisAlignment::start})),
           IconButton({.key = Key("oskel-refresh"),
                       .icon = Icons::refresh,
                       .onPressed = std::move(refresh),
                       .tooltip = tr("oskel_refresh"),
                       .foreground = kOskelText}),
           IconButton({.key = Key("oskel-clear"),
                       .icon = app_icons::sweep,
                       .onPressed = std::move(clear),
                       .tooltip = tr("oskel_clear"),
                       .foreground = kOskelText}),
           c.canExportHistory && signedIn ? MakeOskelHistoryExportButton(c) : SizedBox(0, 0),
           handle,
           IconButton({.key = Key("oskel-close"),
                       .icon = app_icons::removeCircleOutline,
                       .onPressed = [this] { _close(); },
                       .tooltip = tr("oskel_close"),
                       .foreground = kOskelText})}));
}

Widget _OskelWorkspaceState::_list() {
  OskelController& c = oskelController();
  Widgets items;
  // A cursor means there are older messages to load, so the button stands above the first one.
  if (c.nextCursor) {
    std::function<void()> older;
    if (!c.busy) older = [] { spawn(oskelController().load(true), "oskel older"); };
    items.push_back(Center(TextButton(
        {.key = Key("oskel-older"), .label = tr("oskel_older"), .onPressed = std::move(older)})));
  }
  if (c.messages.empty()) {
    items.push_back(Padding(EdgeInsets::only(4, 12, 4, 6),
                            oskelPanelText(tr("oskel_welcome"), 18, kOskelText, true)));
    items.push_back(
        Padding(EdgeInsets::only(4, 0, 4, 12), oskelPanelText(tr("oskel_intro"), 14, kOskelMuted)));
    // Prompts are also held back during a connection check, which runs outside the controller's
    // busy flag.
    const bool disabled = c.busy || _checkingConnection;
    Widgets chips;
    for (const char* key : kOskelPromptKeys) {
      const std::string prompt = key;
      const bool help = prompt == "oskel_prompt_help";
      std::function<void()> tap;
      if (!disabled) tap = [this, prompt] { _tapPrompt(prompt); };
      // The widget key drops the common prefix: "oskel_prompt_vpn" becomes "oskel-prompt-vpn".
      chips.push_back(OutlinedButton(
          {.key = Key("oskel-prompt-" + prompt.substr(std::string("oskel_prompt_").size())),
           .label = tr(help && _checkingConnection ? "oskel_checking_connection" : key),
           .onPressed = std::move(tap),
           .foreground = kOskelText}));
    }
    items.push_back(Wrap(std::move(chips), {.spacing = 8, .runSpacing = 8}));
  }
  for (const OskelMessage& m : c.messages) items.push_back(_message(m, c));
  // Busy covers any work of the controller, so this row also shows during a reload, not just while
  // a reply is awaited.
  if (c.busy) {
    items.push_back(Padding(
        EdgeInsets::symmetric(4, 10),
        Row({SizedBox({.width = 16, .height = 16, .child = Spinner({.thickness = 2, .size = 16})}),
             SizedBox(8, 0), oskelPanelText(tr("oskel_thinking"), 13, kOskelMuted)},
            {.key = Key("oskel-thinking")})));
  }
  // The scroll controller belongs to the state and not to the list, which is rebuilt each time.
  return ListViewChildren(std::move(items), {.key = Key("oskel-messages"),
                                             .controller = &_scroll,
                                             .padding = EdgeInsets::symmetric(12, 8)});
}

Widget _OskelWorkspaceState::_below() {
  OskelController& c = oskelController();
  const bool signedIn = MyAPI::auth();
  Widgets rows;
  // The error is added before the sign-in test, so a signed-out user sees it too.
  if (c.errorKey) {
    rows.push_back(_inlineNotice(
        c, "oskel_request_failed",
        Semantics(
            {.liveRegion = true,
             .child = Padding(
                 EdgeInsets::symmetric(16, 6),
                 Text(tr(*c.errorKey), {.key = Key("oskel-error"),
                                        .style = {.size = 13, .color = Color::rgb(0xFF8A8A)}}))})));
  }
  if (!signedIn) {
    rows.push_back(Padding(EdgeInsets::all(12), FilledButton({.key = Key("oskel-sign-in"),
                                                              .label = tr("oskel_sign_in"),
                                                              .onPressed = [this] { _signIn(); },
                                                              .expand = true})));
    // Signed out, the panel ends here with no composer, voice controls or send button.
    return Column(std::move(rows), {.mainAxisSize = MainAxisSize::min});
  }
  const bool idle = !c.busy;
  std::optional<std::string> replyText;
  // Searching from the end finds the latest assistant message even when the user has written
  // since. With no assistant message the voice controls get nullopt.
  for (auto it = c.messages.rbegin(); it != c.messages.rend(); ++it)
    if (it->role == "assistant") {
      replyText = it->text;
      break;
    }
  std::function<void()> send;
  if (idle) send = [this] { spawn(_send(), "oskel send"); };
  // A pending request locks the field and dictation but leaves the send button active as a retry,
  // which goes through the same _send.
  rows.push_back(Padding(
      EdgeInsets::only(12, 4, 4, 12),
      Row({Expanded(TextField({.key = Key("oskel-composer"),
                               .controller = &_composer,
                               .hint = tr("oskel_placeholder"),
                               .keyboard = KeyboardKind::multiline,
                               .action = TextInputAction::send,
                               .maxLength = kOskelComposerLongest,
                               .showCounter = false,
                               .minLines = 1,
                               .maxLines = 4,
                               .enabled = idle && !c.pendingRequest,
                               .onSubmitted =
                                   [send](const std::string&) {
                                     // Pressing send on the keyboard can arrive while send is
                                     // empty, and calling an empty std::function throws. The field
                                     // copies send before the button further down moves from it,
                                     // as a braced list is evaluated left to right; putting the
                                     // button first would leave this copy empty.
                                     if (send) send();
                                   }})),
           MakeOskelVoiceControls(
               {.key = Key("oskel-voice-" + std::to_string(MyAPI::accountRevision().value())),
                .onTranscript = [this](std::string text) { _onTranscript(std::move(text)); },
                .replyText = replyText,
                .enabled = c.isOpen && idle,
                .canDictate = idle && !c.pendingRequest,
                .busy = c.busy}),
           IconButton({.key = Key("oskel-send"),
                       .icon = c.pendingRequest ? app_icons::replay : app_icons::arrowUpward,
                       .onPressed = std::move(send),
                       .tooltip = tr(c.pendingRequest ? "oskel_retry" : "oskel_send"),
                       .foreground = kOskelText})})));
  return Column(std::move(rows), {.mainAxisSize = MainAxisSize::min});
}

// Wraps a notice so that its showing can be reported with an identity and a test of whether it
// still applies. An uncertain action brings its own revision and identity; for any other reason
// both arguments are ignored and the controller's error supplies them.
Widget _OskelWorkspaceState::_inlineNotice(OskelController& controller, const std::string& reason,
                                           Widget child, std::optional<int64_t> actionRevision,
                                           std::optional<std::string> identity) {
  const bool uncertain = reason == "oskel_action_uncertain";
  const std::optional<int64_t> revision = uncertain ? actionRevision : controller.errorRevision;
  const int64_t generation = controller._generation;
  const std::string ident =
      uncertain ? identity.value_or("") : std::to_string(controller.errorSerial);
  // Revision 7, generation 3 and error serial 12 give "7:3:12"; without a revision it reads
  // "none:3:12". A new serial thus makes the same error text a different notice.
  const std::string value = (revision ? std::to_string(*revision) : std::string("none")) + ":" +
                            std::to_string(generation) + ":" + ident;
  const Alive alive = this->alive();
  const OskelController* owner = &controller;
  return NoticeImpression(
      {.reason = reason,
       .severity = uncertain ? "warning" : "error",
       .presentation = "inline",
       .screen = std::string("OskelWorkspace"),
       .identity = value,
       .stillCurrent = [alive, revision, generation, owner]() -> std::optional<bool> {
         // The order matters: the guard comes first and the revision is checked before it is
         // dereferenced. A notice with no revision, from an earlier account or from an earlier
         // conversation answers false. The controller is held by plain pointer, so it must outlive
         // the notice.
         return bool(alive) && revision && *revision == MyAPI::accountRevision().value() &&
                owner->_generation == generation;
       },
       .child = std::move(child)});
}

}  // namespace quelvo
