// The gift page's sharing: the grid of channels, one share at a time (resolve the link, report the
// channel, hand the text to the channel), and the QR sheet. A share that began for one gift or
// account never acts for another.
#include <algorithm>
#include <exception>

#include "channels/clipboard.h"
#include "channels/plugin_registry.h"
#include "features/gift/gift_api.h"
#include "features/gift/gift_links.h"
#include "features/gift/gift_ui.h"
#include "features/gift/screens/gift_ready_state.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "services/my_api/my_api.h"
#include "services/quelvo_outbound_links.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/auth/qr_code_view.h"
#include "widgets/bottom_sheet.h"
#include "widgets/builders.h"
#include "widgets/buttons/pressable.h"
#include "widgets/custom_paint.h"
#include "widgets/semantics.h"
#include "widgets/share_sheet/share_sheet.h"

namespace quelvo {
namespace {

// Shares a ready gift through a grid of channels and shows its link as a QR code. A tap takes the
// _sharing latch, then a copy of the gift has its link resolved, the channel is reported, and the
// text goes to the clipboard, the share sheet, the QR sheet or an outside app. Resolving the link
// gives nothing if the page, the account or the gift generation changed in the meantime, and the
// share then ends silently. When an outside app or the share sheet fails, the text is copied
// instead.
constexpr Color kGiftQrModules = Color::argb(0xFF0A1225);
// With the 10 of padding on each side in the sheet, the white box measures 240.
constexpr double kGiftQrSize = 220;

// Takes the string by value because the task is spawned and outlives the caller's local copy.
Task<void> giftShareReport(int64_t id, std::string wire) {
  auto reporting = GiftApi::markShared(id, std::move(wire));
  co_await reporting;  // the answer changes nothing
}

// Square finders and modules, no quiet zone: the white margin around the code is the box's.
class GiftQrPainter : public CustomPainter {
 public:
  explicit GiftQrPainter(std::string link)
      : link_(std::move(link)), matrix_(encodeQr(link_, QrErrorLevel::l)) {}
  void paint(Canvas& canvas, Size size) override {
    // An empty matrix, with no modules to draw, leaves the white box blank.
    if (matrix_.width <= 0) return;
    canvas.drawPath(QrCodePainter::modulesPath(matrix_, size, 0), {.color = kGiftQrModules});
  }
  // The matrix is computed from the link alone, so comparing links is enough to tell whether the
  // picture changed.
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const GiftQrPainter*>(&old);
    return o == nullptr || o->link_ != link_;
  }

 private:
  // Must stay declared before matrix_: members are initialised in declaration order, and matrix_
  // is encoded from link_.
  std::string link_;
  QrMatrix matrix_;
};

// The label is given to the Pressable for screen readers, and the visible text is excluded from
// semantics so that it is not read twice.
Widget giftShareTileView(const GiftShareTile& tile, double width, std::function<void()> onTap) {
  // The tile's label is a translation key or the finished text, depending on its flag.
  const std::string label = tile.translated ? tr(tile.label) : tile.label;
  return SizedBox(
      {.width = width,
       .child = Pressable(
           {.key = Key(std::string("gift-share-") + std::string(giftShareWire(tile.channel))),
            .onPressed = std::move(onTap),
            .focusRadius = 12,
            .label = label,
            .child = Column(
                {Container(
                     {.width = 48.0,
                      .height = 48.0,
                      .decoration = BoxDecoration{.color = tile.color, .circle = true},
                      .child = Center(Icon(tile.icon, {.size = 24.0, .color = Colors::white}))}),
                 ExcludeSemantics(
                     Text(label, {.style = {.size = 12.0, .color = gift_palette::dialogText},
                                  .maxLines = 2,
                                  .overflow = TextOverflow::ellipsis,
                                  .align = TextAlign::center}))},
                {.crossAxisAlignment = CrossAxisAlignment::center,
                 .mainAxisSize = MainAxisSize::min,
                 .spacing = 6})})});
}

}  // namespace

Widget GiftQrSheet(std::string link, const Gift& gift) {
  return Builder([link = std::move(link),
                  code = GiftCode::format(gift.code)](BuildContext& context) -> Widget {
    // Inside the safe area: the window's system insets come on top of the sheet's own margins.
    const EdgeInsets& safe = mediaOf(context).padding;
    // The margins add to the safe area: with a bottom inset of 34 the lower padding is 24 + 34 =
    // 58.
    return Padding(
        EdgeInsets::only(24 + safe.left, 8 + safe.top, 24 + safe.right, 24 + safe.bottom),
        Column(
            {Text(tr("gift_qr_title"),
                  {.key = Key("gift-qr-title"),
                   .style = {.size = 19.0, .weight = FontWeight::semiBold, .color = Colors::white},
                   .align = TextAlign::center}),
             Text(tr("gift_qr_hint"), {.style = {.size = 13.0, .color = gift_palette::muted},
                                       .align = TextAlign::center}),
             Center(Semantics(
                 {.key = Key("gift-qr-code"),
                  .role = SemanticsRole::image,
                  .label = tr("gift_qr_title"),
                  .child = Container(
                      {.padding = EdgeInsets::all(10),
                       .decoration = BoxDecoration{.color = Colors::white,
                                                   .radius = BorderRadius::circular(20)},
                       .child = CustomPaint({.painter = std::make_shared<GiftQrPainter>(link),
                                             .size = {kGiftQrSize, kGiftQrSize}})})})),
             Text(code, {.key = Key("gift-qr-gift-code"),
                         .style = {.size = 18.0,
                                   .weight = FontWeight::bold,
                                   .color = Colors::white,
                                   .letterSpacing = 1.5},
                         .align = TextAlign::center,
                         .direction = TextDirection::ltr})},
            {.crossAxisAlignment = CrossAxisAlignment::stretch,
             .mainAxisSize = MainAxisSize::min,
             .spacing = 14}));
  });
}

Widget GiftReadyPageState::_shareGrid() {
  return LayoutBuilder([this](BuildContext&, const Constraints& constraints) -> Widget {
    const double width = constraints.maxWidth;
    const int columns = width >= 520 ? 5 : 4;
    // Gaps of 8 lie between the columns, one fewer than there are columns. At 520 wide, 5 columns
    // give (520 - 32) / 5 = 97.6 each; at 360, 4 columns give (360 - 24) / 4 = 84. The max keeps a
    // very narrow layout from producing a negative width.
    const double tile = std::max(0.0, (width - (columns - 1) * 8.0) / columns);
    Widgets tiles;
    for (const auto& t : giftShareTiles()) {
      // Copied out of the loop variable so that the tap callback holds its own value.
      const GiftShareChannel channel = t.channel;
      tiles.push_back(giftShareTileView(t, tile, [this, channel] { _share(channel); }));
    }
    return Wrap(std::move(tiles), {.key = Key("gift-share-grid"), .spacing = 8, .runSpacing = 12});
  });
}

// Taps that arrive while a share is running are dropped. The latch is set before anything is
// spawned, so two quick taps cannot both pass.
void GiftReadyPageState::_share(GiftShareChannel channel) {
  if (_sharing) return;
  _sharing = true;
  const Alive alive = this->alive();
  // The lambda captures nothing and takes what it needs as parameters: those are kept in the
  // coroutine frame, whereas captures would vanish with the closure when _share returns. It
  // releases the latch on success and on an exception alike, touches the page only while it is
  // alive, and passes the exception on.
  auto guarded = [](GiftReadyPageState* self, Alive alive, Task<void> once) -> Task<void> {
    try {
      co_await once;
    } catch (...) {
      if (alive) self->_sharing = false;
      throw;
    }
    if (alive) self->_sharing = false;
  };
  spawn(guarded(this, alive, _shareOnce(channel)), "gift share");
}

// Resolves the gift's link and returns it only if the page, the account and the gift are still
// those of the start. Nullopt therefore means "stop", not "use the old link".
Task<std::optional<std::string>> GiftReadyPageState::_currentLink(const Gift& gift) {
  const Alive alive = this->alive();
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  // Taken before the await; a different _giftGeneration afterwards shows that the page has moved
  // on to another gift.
  const int64_t generation = _giftGeneration;
  auto resolving = giftReadyResolveLink(gift.link);
  std::string link = co_await resolving;
  if (!alive || !mounted() || !scope.isCurrent() || generation != _giftGeneration)
    co_return std::nullopt;
  co_return link;
}

Task<void> GiftReadyPageState::_shareOnce(GiftShareChannel channel) {
  const Alive alive = this->alive();
  // A copy, since _gift may be replaced while the link is being resolved, and the id, code and
  // text must belong to one gift.
  const Gift gift = _gift;
  auto resolving = _currentLink(gift);
  const std::optional<std::string> resolved = co_await resolving;
  if (!resolved) co_return;
  const std::string& link = *resolved;
  // Reported once the link is valid but before the hand-over, so a channel counts as chosen even
  // if its app then fails to open.
  _mark(channel, gift);
  // The share text is built with the gift's original link, which is then swapped for the resolved
  // one wherever it occurs.
  const std::string text = replaceAllText(giftShareText(context(), gift), gift.link, link);
  switch (channel) {
    case GiftShareChannel::qr: {
      // The QR path reads the page's gift and resolves the link again for itself, so it does not
      // use the text prepared above.
      auto showing = _showQr();
      co_await showing;
      co_return;
    }
    case GiftShareChannel::system: {
      auto sharing = _systemShare(text);
      co_await sharing;
      co_return;
    }
    case GiftShareChannel::copyCode:
      _copy(GiftCode::format(gift.code), "gift_toast_code_copied");
      co_return;
    case GiftShareChannel::copyLink:
      _copy(link, "gift_toast_link_copied");
      co_return;
    case GiftShareChannel::signal:
      _copy(text, "gift_toast_paste_signal");
      co_return;
    // The remaining channels open through a URI.
    default:
      break;
  }
  const std::optional<std::string> uri =
      giftShareUri(channel, link, tr("gift_share_subject"), text);
  bool opened = false;
  if (uri) {
    auto launching = _launch(*uri);
    opened = co_await launching;
  }
  // Reached with opened false when the channel has no URI or the launch failed. The text is then
  // copied so the user can paste it by hand.
  if (!opened && alive && mounted()) _copy(text, "gift_toast_text_copied");
}

void GiftReadyPageState::_mark(GiftShareChannel channel, const Gift& gift) {
  const std::string wire(giftShareWire(channel));
  AppActionEvents::send("gift_share_clicked", {{"gift_id", gift.id}, {"channel", wire}});
  // Spawned and not awaited, so a slow report does not hold up the share.
  spawn(giftShareReport(gift.id, wire), "gift shared");
}

void GiftReadyPageState::_copy(const std::string& text, const char* toastKey) {
  auto clipboard = platformService<Clipboard>();
  const bool took = clipboard && clipboard->writeText(text);
  // The text is written even if the page is gone; only the toast needs a mounted page.
  if (!mounted()) return;
  // A clipboard that refused the text is not announced as copied.
  _say(tr(took ? toastKey : "gift_err_generic"));
}

// Turns a thrown std::exception into false, so the caller has one signal for falling back to the
// clipboard.
Task<bool> GiftReadyPageState::_launch(std::string link) {
  try {
    auto opening = launchUrl(std::move(link), LaunchMode::externalApplication);
    co_return co_await opening;
  } catch (const std::exception&) {
    co_return false;
  }
}

Task<void> GiftReadyPageState::_systemShare(std::string text) {
  const Alive alive = this->alive();
  bool failed = false;
  try {
    auto sharing =
        showShareSheet(context(), text, tr("gift_share_subject"), _pageKey.currentRect());
    co_await sharing;  // shared or dismissed: both end here
  } catch (const std::exception&) {
    failed = true;
  }
  // Closing the sheet without sharing does not count as a failure and copies nothing; only an
  // exception leads here.
  if (failed && alive && mounted()) _copy(text, "gift_toast_text_copied");
}

Task<void> GiftReadyPageState::_showQr() {
  const Gift gift = _gift;
  auto resolving = _currentLink(gift);
  const std::optional<std::string> resolved = co_await resolving;
  if (!resolved) co_return;
  const std::string& link = *resolved;
  // Sent after the link has resolved, so an abandoned attempt is not counted as shown.
  AppActionEvents::send("gift_qr_shown", {{"gift_id", gift.id}});
  // The builder holds its own copies of link and gift, so an open sheet keeps showing the same
  // gift if the page's _gift changes. Awaiting the sheet also keeps the _sharing latch taken until
  // it is closed.
  auto showing = showModalBottomSheet(
      context(),
      {.builder = [link, gift](BuildContext&) { return GiftQrSheet(link, gift); },
       .name = "gift-qr-sheet",
       .style = {.scrollControlled = true, .background = gift_palette::surface, .topRadius = 24}});
  co_await showing;
}

}  // namespace quelvo
