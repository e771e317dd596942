/*
 * Builds the modal sheet in which one slot of a protocol gets a new port, along with the frame,
 * scroll layout and route options for sheets of this look. The text in the port field drives
 * everything: each build parses it, checks it against the plan the sheet was opened with, and
 * derives the frame colour, the status block and whether Done is enabled. A conflict adds rows
 * that set a chosen fix, and one of them opens a second field with its own check. The sheet's own
 * plan stays unchanged; Done pops the route with the new plan that apply returns.
 */
#include "features/protocol_ports/port_edit_sheet.h"

#include <string>

#include "features/protocol_ports/protocol_ports_elements.h"
#include "features/protocol_ports/protocol_ports_strings.h"
#include "localization/translations.h"
#include "utils/my_navigator.h"
#include "utils/whole_decimal.h"
#include "widgets/animated_switcher.h"
#include "widgets/bottom_sheet.h"
#include "widgets/controls.h"
#include "widgets/icon_mark.h"
#include "widgets/inherited.h"
#include "widgets/light_on_dark_theme.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/text_field.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

class PortEditSheetState;

// Every check is made against the plan as it was at opening. The state only reads it, so a
// half-made edit never becomes the base of the next check.
class PortEditSheet : public StatefulOf<PortEditSheet, PortEditSheetState> {
 public:
  PortEditSheet(PortPlan plan, ProtocolKind kind, std::size_t index)
      : plan(std::move(plan)), kind(kind), index(index) {}
  PortPlan plan;
  ProtocolKind kind;
  std::size_t index;  // the protocol's slot count for a slot being added
  std::string typeName() const override { return "PortEditSheet"; }
};

using namespace ports_ui;

// Five digits are enough for the highest port, 65535. The fields' maximum length and wholeNumber
// share this limit.
constexpr size_t kPortDigits = 5;
constexpr auto kStatusResize = Duration(180);

// Unsigned, so a minus sign is refused as the digits-only field would refuse it.
std::optional<int64_t> wholeNumber(const std::string& text) {
  // What passes the length test is at most 99999, which fits 32 bits. A number such as 70000 still
  // gets through here and is refused as out of range by the plan's check.
  if (text.size() > kPortDigits) return std::nullopt;
  const std::optional<uint32_t> n = wholeDecimal<uint32_t>(text);
  // None means there is nothing to check: build then shows no status and keeps Done disabled.
  if (!n) return std::nullopt;
  return *n;
}

// The kestrix list is chosen before the transport is looked at; otherwise a slot with UDP gets the
// UDP list, even if it has TCP as well. These are shortcuts only: a tapped port goes through the
// same check as a typed one and may turn out to be taken. Keep each list free of repeats, since
// the chip keys are built from the numbers.
std::vector<int64_t> popularPorts(ProtocolKind kind, const PortSlot& current) {
  if (kind == ProtocolKind::kestrix) return {2083, 2087, 2096, 8443, 8880};
  if (current.has(PortProto::udp)) return {443, 3478, 5349, 8443, 4433};
  return {443, 8443, 2053, 2083, 8080};
}

// An unchanged port gets the same neutral border as an empty field. digitsField compares with that
// very colour to pick the focus colour, so another neutral colour here needs a change there too.
Color frameColorOf(const std::optional<PortCheck>& check) {
  if (!check) return kCardBorder;
  if (check->as<PortFree>()) return kGreen;
  if (check->as<PortConflict>()) return kAmber;
  if (check->as<PortRefused>()) return kRed;
  return kCardBorder;
}

Widget sheetHandle() {
  return Center(Container({.width = 40,
                           .height = 4,
                           .margin = EdgeInsets::only(0, 10, 0, 6),
                           .decoration = BoxDecoration{.color = kGrey.withAlpha(0.6),
                                                       .radius = BorderRadius::circular(2)}}));
}

// The row drawn from this holds no state of its own: the caller works out selected at each build,
// and onTap is what changes it.
struct FixOption {
  Key key;
  IconData icon;
  std::string title;
  std::string body;
  bool selected = false;
  std::function<void()> onTap;
};

// Takes the option by value so that its key and callback can be moved into the focusable wrapper
// at the end. The whole row is the tap target; the radio icon only mirrors selected.
Widget fixRow(FixOption o) {
  const bool selected = o.selected;
  Widget tile = IconMark(
      34, BoxDecoration{.color = kAccent.withAlpha(0.16), .radius = BorderRadius::circular(10)},
      Icon(o.icon, {.size = 18, .color = kBlue}));
  Widget text =
      Column({Text(o.title, {.style = PP::t(14, {.weight = FontWeight::bold})}), SizedBox(0, 2),
              Text(o.body, {.style = PP::t(12.5, {.color = kSecondary})})},
             {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min});
  Widget radio = Icon(selected ? app_icons::radioOn : app_icons::radioOff,
                      {.size = 20, .color = selected ? kAccent : kGrey});
  Widget body = Container(
      {.padding = EdgeInsets::all(12),
       .decoration = BoxDecoration{.color = selected ? kAccent.withAlpha(0.1) : kPillFill,
                                   .border = BorderSide{.width = 1,
                                                        .color = selected ? kAccent : kCardBorder},
                                   .radius = BorderRadius::circular(12)},
       .child = Row({tile, SizedBox(12, 0), Expanded(text), SizedBox(8, 0), radio})});
  return MakeTvFocusable({.key = std::move(o.key),
                          .child = std::move(body),
                          .onTap = std::move(o.onTap),
                          .radius = 12});
}

Widget infoLine(IconData icon, Color color, std::string text, Key key = {}) {
  return Row({Icon(icon, {.size = 16, .color = color}), SizedBox(8, 0),
              Expanded(Text(std::move(text),
                            {.key = std::move(key), .style = PP::t(13, {.color = color})}))},
             {.crossAxisAlignment = CrossAxisAlignment::start});
}

// The field is given the controller's address, so the controller must outlive it. Both callers
// pass members of the state object, which stay put across rebuilds.
Widget digitsField(Key key, TextEditingController& ctrl, std::string hint, double size, Color frame,
                   std::function<void(const std::string&)> onChanged) {
  // The field draws its own outline in the status colour: white digits on the pill fill, as the
  // client's other fields on a dark panel.
  const Color focused = frame == kCardBorder ? kAccent : frame;
  ThemeData theme = lightOnDarkTheme(
      {.primary = focused, .surface = kPillFill, .muted = kSecondary, .outline = frame});
  theme.input.borderWidth = 1.5;
  theme.input.focusedBorderWidth = 2;
  theme.input.fill = kPillFill;
  // With a status the focused border keeps the status colour, so a green field stays green while
  // it is being typed in. Only the neutral frame switches to the accent colour on focus.
  theme.input.focusedBorder = focused;
  return Provide(
      theme, TextField({.key = std::move(key),
                        .controller = &ctrl,
                        .hint = std::move(hint),
                        .keyboard = KeyboardKind::number,
                        .maxLength = static_cast<int>(kPortDigits),
                        .showCounter = false,
                        .digitsOnly = true,
                        .style = PP::t(size, {.color = Colors::white, .weight = FontWeight::bold}),
                        .onChanged = std::move(onChanged)}));
}

Widget protoBox(std::string label) {
  return Container(
      {.padding = EdgeInsets::symmetric(12, 10),
       .decoration = BoxDecoration{.color = kPillFill,
                                   .border = BorderSide{.width = 1, .color = kCardBorder},
                                   .radius = BorderRadius::circular(10)},
       .child = Text(std::move(label),
                     {.style = PP::t(13, {.color = kSecondary, .weight = FontWeight::bold})})});
}

// Holds just what the user has entered: two texts and the chosen fix. The rest is recomputed in
// build, so a change made outside setState would leave the status and the Done button out of date.
class PortEditSheetState : public State<PortEditSheet> {
 public:
  void initState() override {
    const PortSlot current = widget().plan._slotAt(widget().kind, widget().index);
    // A slot without a port leaves the field empty with its hint showing. An existing slot starts
    // with its own number, which checks as unchanged and keeps Done disabled until another port is
    // entered.
    if (current.port >= 1) ctrl.setText(std::to_string(current.port));
  }

  // Used by the chips and by the row that proposes another port. The fix is cleared because it was
  // chosen for the conflict at the previous port: a swap kept from there could enable Done for a
  // conflict that offers no swap.
  void setPort(int64_t port) {
    setState([&] {
      ctrl.setText(std::to_string(port));
      fix.reset();
    });
  }

  Widget build(BuildContext& context) override {
    const PortEditSheet& w = widget();
    const PortSlot current = w.plan._slotAt(w.kind, w.index);
    const std::optional<int64_t> typed = wholeNumber(ctrl.text());
    std::optional<PortCheck> check;
    // The check is set only when typed is, which is what makes the later dereferences of typed
    // valid.
    if (typed) check = w.plan.check(w.kind, w.index, *typed);
    const PortConflict* conflict = check ? check->as<PortConflict>() : nullptr;
    const std::optional<int64_t> manual = wholeNumber(manualCtrl.text());
    std::optional<PortCheck> manualCheck;
    // The manual port is judged only during a conflict. Its text may be left from an earlier one;
    // it has no effect until the manual fix is chosen.
    if (conflict && manual) {
      manualCheck = w.plan.checkManual(w.kind, w.index, *typed, *conflict, *manual);
    }
    const bool canSave = _canSave(check, manualCheck);

    const std::string title =
        w.kind == ProtocolKind::kestrix
            ? tr("ports_sheet_kestrix_title")
            : tr("ports_sheet_title", {{"name", std::string(displayName(w.kind))}});
    Widgets content;
    content.push_back(
        Row({ProtocolBadge(w.kind, 44), SizedBox(12, 0),
             Expanded(Text(title, {.style = PP::t(18, {.weight = FontWeight::bold})}))}));
    content.push_back(SizedBox(0, 18));
    // Each edit of the text drops the chosen fix, as setPort does, and rebuilds so that the check
    // runs on the new text.
    content.push_back(
        Row({Expanded(digitsField(Key("port-field"), ctrl, "8443", 28, frameColorOf(check),
                                  [this](const std::string&) { setState([&] { fix.reset(); }); })),
             SizedBox(10, 0), protoBox(current.protoLabel())}));
    content.push_back(SizedBox(0, 8));
    content.push_back(Text(tr("ports_sheet_hint"), {.style = PP::t(12.5, {.color = kSecondary})}));
    content.push_back(SizedBox(0, 16));
    content.push_back(
        Text(tr("ports_sheet_popular"),
             {.style = PP::t(13, {.color = kSecondary, .weight = FontWeight::bold})}));
    content.push_back(SizedBox(0, 8));
    Widgets chips;
    // A chip is highlighted whenever the field holds its number, whether tapped or typed.
    // Comparing the optional with a number gives false while the field is empty, so then no chip
    // is selected.
    for (int64_t port : popularPorts(w.kind, current)) {
      chips.push_back(Chip({.key = Key("port-chip-" + std::to_string(port)),
                            .label = std::to_string(port),
                            .selected = typed == port,
                            .onTap = [this, port] { setPort(port); }}));
    }
    // The chips read as the popular ports, apart from the field whose hint is one of them.
    content.push_back(
        Semantics({.role = SemanticsRole::group,
                   .label = tr("ports_sheet_popular"),
                   .child = Wrap(std::move(chips), {.spacing = 8, .runSpacing = 8})}));
    // The gap above the status is put inside the animated child, so it opens and closes with the
    // status and leaves no empty strip when there is none.
    Widget status = _status(check, manualCheck);
    if (status) {
      status = Column(
          {SizedBox(0, 16), std::move(status)},
          {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
    }
    // The wrapper is part of every build, with a zero-size child when there is no status, so that
    // the height can animate both ways.
    content.push_back(AnimatedSize({.duration = kStatusResize,
                                    .alignment = Alignment::topCenter(),
                                    .child = status ? std::move(status) : SizedBox(0, 0)}));
    content.push_back(SizedBox(0, 20));
    // The Done callback runs after this build has returned, so it takes the context as a pointer
    // and typed and manual as copies, while fix and the plan are read at the tap. Edits rebuild
    // the sheet and replace the callback, which keeps the copies in step with the fields.
    BuildContext* at = &context;
    // Without canSave the button gets an empty function, so no plan can be popped. With it, a
    // check exists and so does the typed number the callback dereferences.
    content.push_back(
        PrimaryButton({.key = Key("sheet-done"),
                       .label = tr("ports_done"),
                       .onPressed = canSave ? std::function<void()>([this, at, typed, manual] {
                         const PortEditSheet& s = widget();
                         MyNavigator::pop(*at, s.plan.apply(s.kind, s.index, *typed, fix, manual));
                       })
                                            : std::function<void()>()}));
    return PortScrollSheet(context, Key("port-edit-sheet"), Key("port-edit-scroll"),
                           std::move(content), 20);
  }

 private:
  // An unchanged or refused port fails the conflict test, and a conflict needs a chosen fix. Swap
  // and move pass as they are because their rows appear only when the check supplied a port for
  // them. A manual port must itself be free: with manual chosen and its field still empty,
  // manualCheck is none and Done stays disabled.
  bool _canSave(const std::optional<PortCheck>& check,
                const std::optional<PortCheck>& manualCheck) const {
    if (!check) return false;
    if (check->as<PortFree>()) return true;
    if (!check->as<PortConflict>() || !fix) return false;
    if (*fix == ConflictFix::swap || *fix == ConflictFix::moveOther) return true;
    return manualCheck && manualCheck->as<PortFree>();
  }

  // Returns an empty widget while no number is entered; build tests for that.
  Widget _status(const std::optional<PortCheck>& check,
                 const std::optional<PortCheck>& manualCheck) {
    if (!check) return Widget();
    if (check->as<PortUnchanged>()) {
      return Notice({.key = Key("port-status"),
                     .icon = icons::info,
                     .color = kSecondary,
                     .title = tr("ports_st_same")});
    }
    if (check->as<PortFree>()) {
      return Notice({.key = Key("port-status"),
                     .icon = icons::checkCircle,
                     .color = kGreen,
                     .title = tr("ports_st_free"),
                     .body = tr("ports_st_free_body")});
    }
    if (const PortRefused* refused = check->as<PortRefused>()) {
      return Notice({.key = Key("port-status"),
                     .icon = app_icons::block,
                     .color = kRed,
                     .title = refusalTitle(*refused, ctrl.text()).display(),
                     .body = refusalBody(*refused).display()});
    }
    // The other three kinds of result have returned above, so this pointer is not null. A new kind
    // of check result needs its own branch before this line.
    return _conflict(*check->as<PortConflict>(), manualCheck);
  }

  // The rows follow what the check filled in: swap and move each need their port, and manual is
  // offered when either exists. The row for another port doesn't depend on them, so a fixed slot
  // or a fallback conflict can still offer a way out.
  Widget _conflict(const PortConflict& c, const std::optional<PortCheck>& manualCheck) {
    const PortEditSheet& w = widget();
    const ProtocolPorts* otherProtocol = w.plan.find(c.kind);
    // The bounds test matters for a fallback conflict, whose index is a plain 0 that names no
    // slot. An empty slot takes the place of one that can't be found.
    const PortSlot other = otherProtocol && c.index < otherProtocol->slots.size()
                               ? otherProtocol->slots[c.index]
                               : PortSlot::empty();
    const std::string name(displayName(c.kind));
    // False for a fallback conflict, for a fixed slot, and when neither a swap nor a new port was
    // found for the other slot.
    const bool anyFix = c.swapPort || c.movePort;
    std::string body;
    if (c.onFallback) {
      body = tr("ports_st_fallback_conflict");
    } else if (!anyFix) {
      body = tr("ports_st_locked_conflict", {{"name", name}});
    } else {
      body = tr("ports_st_conflict_body", {{"name", name}});
    }
    Widgets rows;
    // A fallback port has no slot to take a label from, so the line uses the typed text and UDP,
    // the one transport fallback ports are tested for.
    rows.push_back(infoLine(icons::warning, kAmber,
                            tr("ports_st_conflict",
                               {{"port", c.onFallback ? ctrl.text() : other.portLabel()},
                                {"proto", c.onFallback ? std::string("UDP") : other.protoLabel()}}),
                            Key("port-status")));
    rows.push_back(SizedBox(0, 10));
    rows.push_back(Row({ProtocolBadge(c.kind, 28), SizedBox(10, 0),
                        Expanded(Text(body, {.style = PP::t(13, {.color = kSecondary})}))}));
    // The handler runs after this method has returned, so the inner function copies f and captures
    // nothing else but this.
    auto choose = [this](ConflictFix f) { return [this, f] { setState([&] { fix = f; }); }; };
    if (c.swapPort) {
      rows.push_back(SizedBox(0, 10));
      rows.push_back(fixRow({.key = Key("fix-swap"),
                             .icon = app_icons::swap,
                             .title = tr("ports_fix_swap"),
                             .body = tr("ports_fix_swap_body",
                                        {{"name", name}, {"port", std::to_string(*c.swapPort)}}),
                             .selected = fix == ConflictFix::swap,
                             .onTap = choose(ConflictFix::swap)}));
    }
    if (c.movePort) {
      rows.push_back(SizedBox(0, 10));
      rows.push_back(
          fixRow({.key = Key("fix-move"),
                  .icon = icons::arrow,
                  .title = tr("ports_fix_move", {{"name", name}}),
                  .body = tr("ports_fix_move_body", {{"port", std::to_string(*c.movePort)}}),
                  .selected = fix == ConflictFix::moveOther,
                  .onTap = choose(ConflictFix::moveOther)}));
    }
    if (anyFix) {
      rows.push_back(SizedBox(0, 10));
      rows.push_back(fixRow({.key = Key("fix-manual"),
                             .icon = app_icons::keyboard,
                             .title = tr("ports_fix_manual", {{"name", name}}),
                             .body = tr("ports_fix_manual_body"),
                             .selected = fix == ConflictFix::manual,
                             .onTap = choose(ConflictFix::manual)}));
      // The manual text stays in its controller when another fix is picked, so it is there again
      // if the user comes back to this row.
      if (fix == ConflictFix::manual) {
        rows.push_back(SizedBox(0, 10));
        rows.push_back(_manualField(c, other, name, manualCheck));
      }
    }
    // The proposal for this slot must not collide with the one for the other slot. Say this TCP
    // slot is at 8443 and 443 is typed, held by another TCP slot, with the rest free: the other
    // slot is offered 2053. For this slot 443 is taken, 8443 is its own and 2053 is kept clear, so
    // the row offers 2083.
    std::optional<PortSlot> keepClear;
    if (c.movePort) keepClear = other.moveTo(*c.movePort);
    if (const auto suggestion = w.plan.suggest(w.kind, w.index, keepClear)) {
      const int64_t port = *suggestion;
      rows.push_back(SizedBox(0, 10));
      // It is not shown as selected because a tap sets no fix: it writes the port into the main
      // field, where it is checked like typed text.
      rows.push_back(fixRow({.key = Key("fix-other"),
                             .icon = app_icons::pen,
                             .title = tr("ports_fix_other"),
                             .body = tr("ports_fix_other_body", {{"port", std::to_string(port)}}),
                             .selected = false,
                             .onTap = [this, port] { setPort(port); }}));
    }
    return Container(
        {.padding = EdgeInsets::all(14),
         .decoration =
             BoxDecoration{.color = kAmber.withAlpha(0.08),
                           .border = BorderSide{.width = 1, .color = kAmber.withAlpha(0.4)},
                           .radius = BorderRadius::circular(14)},
         .child = Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min})});
  }

  Widget _manualField(const PortConflict& c, const PortSlot& other, const std::string& name,
                      const std::optional<PortCheck>& manualCheck) {
    // Port 443 gives 8443, since the next number, 444, belongs to a listed server service. Other
    // ports give the next number, so 8443 gives 8444. The hint is not entered as text and enables
    // nothing.
    const std::string hint = other.port == 443 ? "8443" : std::to_string(other.port + 1);
    Color color = kGrey;
    std::string line = tr("ports_sheet_hint");
    if (manualCheck) {
      if (manualCheck->as<PortFree>()) {
        color = kGreen;
        line = tr("ports_fix_manual_free", {{"port", manualCtrl.text()}, {"name", name}});
      } else if (const PortConflict* taken = manualCheck->as<PortConflict>()) {
        color = kAmber;
        line = tr("ports_fix_manual_taken",
                  {{"port", manualCtrl.text()}, {"name", std::string(displayName(taken->kind))}});
      } else if (const PortRefused* refused = manualCheck->as<PortRefused>()) {
        color = kRed;
        line = refusalTitle(*refused, manualCtrl.text()).display();
      } else {
        // The remaining kind is unchanged: the other slot would stay where it is and the conflict
        // would remain. That is why it is amber here and not neutral as in the main status.
        color = kAmber;
        line = tr("ports_st_same");
      }
    }
    // While there is no check the card border is passed, not the grey of the line below, so that
    // digitsField sees the neutral case. Typing here rebuilds but keeps fix, since clearing it
    // would remove this very field.
    Widget field =
        digitsField(Key("manual-field"), manualCtrl, hint, 18, manualCheck ? color : kCardBorder,
                    [this](const std::string&) { setState(); });
    return Column(
        {Row({ProtocolBadge(c.kind, 28), SizedBox(10, 0), Expanded(std::move(field)),
              SizedBox(10, 0), protoBox(other.protoLabel())}),
         SizedBox(0, 6), infoLine(icons::info, color, line, Key("manual-line"))},
        {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
  }

 public:
  TextEditingController ctrl;
  TextEditingController manualCtrl;
  // None until a fix row is tapped, and again after each change of the port. It belongs only to
  // the conflict at the port now in the main field.
  std::optional<ConflictFix> fix;
};

}  // namespace

// The limit is a share of the screen height: 0.94 of 800 gives 752. The height factor of 1 keeps
// the Align as tall as its child, so a short sheet doesn't fill the space. Clipping keeps the
// content inside the rounded corners.
Widget PortSheetFrame(BuildContext& context, Key key, Widget child) {
  const double maxHeight = mediaOf(context).size.height * kPortSheetMaxHeightShare;
  return Align({.alignment = Alignment::bottomCenter(),
                .heightFactor = 1.0,
                .child = ConstrainedBox(
                    {.maxWidth = 560,
                     .maxHeight = maxHeight,
                     .child = Container(
                         {.key = std::move(key),
                          .decoration = BoxDecoration{.color = Color::rgb(0x0E1830),
                                                      .border = {1, kCardBorder},
                                                      .radius = BorderRadius::vertical(24, 0)},
                          .clip = true,
                          .child = std::move(child)})})});
}

// The handle stays in place while the content scrolls. Flexible with shrinkWrap lets short content
// keep its own height and makes long content scroll within the frame's limit. The inset is part of
// the scroll padding, so the last row can be scrolled clear of it: an inset of 34 and a gap of 20
// give 54.
Widget PortScrollSheet(BuildContext& context, Key key, Key scrollKey, Widgets content,
                       double bottomGap) {
  const double bottom = mediaOf(context).padding.bottom;
  return PortSheetFrame(
      context, std::move(key),
      Column(
          {sheetHandle(),
           Flexible(ScrollView({.key = std::move(scrollKey),
                                .padding = EdgeInsets::only(20, 8, 20, bottom + bottomGap),
                                .child = Column(std::move(content),
                                                {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min}),
                                .shrinkWrap = true}))},
          {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min}));
}

// The plan is taken by value and moved into the sheet, so an edit reaches the caller only through
// the returned task.
Task<std::optional<PortPlan>> showPortEditSheet(BuildContext& context, PortPlan plan,
                                                ProtocolKind kind, std::size_t index) {
  return showModalBottomSheet<PortPlan>(
      context,
      portSheetOptions(make<PortEditSheet>(std::move(plan), kind, index), "port-edit-sheet"));
}

// The builder captures its own copy of the widget handle and can be called after this function has
// returned. The route and the frame take their height limit from the same constant, so neither
// cuts the other short.
BottomSheetOptions portSheetOptions(Widget sheet, std::string name) {
  return {.builder = [sheet](BuildContext&) { return sheet; },
          .name = std::move(name),
          .style = {.scrollControlled = true,
                    .maxHeightFraction = kPortSheetMaxHeightShare,
                    .showDragHandle = false,
                    .background = Colors::transparent}};
}

}  // namespace quelvo
