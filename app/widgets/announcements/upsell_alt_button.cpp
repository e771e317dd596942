/*
 * Draws an outlined button that leads from an announcement to the personal purchase tab. Creating
 * it starts loading the upsell; until that arrives, or if loading fails, the label and the trial
 * choice are worked out from a null upsell, so the button can be used from the first frame. A tap
 * records the announcement as read, closes the dialog through a flag shared with its owner and
 * then opens the purchase on the root navigator, which outlasts the dialog.
 */
#include "widgets/announcements/upsell_alt_button.h"

#include <optional>
#include <utility>

#include "services/announcements/announcements.h"
#include "services/free_vpn/free_personal_offer.h"
#include "services/purchase_entry.h"
#include "services/purchase_entry_router.h"
#include "services/startup/startup_seams.h"
#include "utils/my_navigator.h"
#include "utils/navigator_ready.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/navigator.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

class UpsellAltButtonState;

class UpsellAltButton : public StatefulOf<UpsellAltButton, UpsellAltButtonState> {
 public:
  Announcement announcement;
  // Cleared when the dialog closes, so a tap never pops what lies beneath it.
  std::shared_ptr<bool> open;
  std::string typeName() const override { return "UpsellAltButton"; }
};

class UpsellAltButtonState : public State<UpsellAltButton> {
 public:
  void initState() override { spawn(_loadUpsell(), "announcement upsell"); }

  std::optional<UpsellAlt> _alt() const { return upsellAltOf(widget().announcement.ctaUrl); }

  // The second argument is false only for the personal alternative; a link that names no
  // alternative also gives true. Button and tap both come through here, so the trial choice
  // follows the same data as the label.
  PersonalOffer _offer() const {
    return personalOfferFor(upsell_.get(), _alt() != UpsellAlt::personal);
  }

  Widget build(BuildContext& context) override {
    const std::string label = _offer().label;
    BuildContext* at = &context;
    // The handler holds bare pointers to the state and its context, so it tests this token before
    // touching either.
    const Alive alive = this->alive();
    return OutlinedButton({.key = Key(kUpsellAltPersonalKey),
                           .label = label,
                           .child = Text(label, {.style = {.size = 15,
                                                           .weight = FontWeight::semiBold,
                                                           .color = app_colors::accent},
                                                 .maxLines = 1,
                                                 .scaleDown = true}),
                           .onPressed =
                               [this, at, alive] {
                                 if (alive) _tap(*at);
                               },
                           .foreground = app_colors::accent,
                           .height = 48,
                           .expand = true,
                           .radius = BorderRadius::circular(14)});
  }

 private:
  // A standard exception leaves upsell_ null and the first label in place. After the wait the
  // alive token must be tested before mounted(), which already needs a living object.
  Task<void> _loadUpsell() {
    const Alive alive = this->alive();
    auto loading = loadFreeUpsell();
    FreeUpsellPtr upsell;
    try {
      upsell = co_await loading;
    } catch (const std::exception&) {
      co_return;
    }
    if (!alive || !mounted()) co_return;
    setState([&] { upsell_ = std::move(upsell); });
  }

  // Everything the purchase needs is copied or looked up before the pop, because closing the
  // dialog may end this state and its context.
  void _tap(BuildContext& context) {
    const PersonalOffer offer = _offer();
    const Announcement a = widget().announcement;
    // An announcement with id 0 isn't counted as clicked but is still marked read.
    if (a.id != 0) Announcements::markClicked(a);
    spawn(Announcements::markRead(a), "announcement read");
    BuildContext* target = &context;
    Alive targetAlive = this->alive();
    if (NavigatorState* root = navigatorOfKey(oskelNavigatorKey())) {
      target = &root->context();
      targetAlive = root->alive();
    }
    PurchaseEntry entry{
        .tab = PurchaseTab::personal, .trial = offer.trial, .freeRoute = true, .upsell = upsell_};
    const std::shared_ptr<bool> open = widget().open;
    // A true flag is cleared before the pop, so a second tap can't pop again. A false flag skips
    // the pop yet the purchase still opens, and a null flag means nobody tracks the dialog, so it
    // pops each time.
    if (!open || *open) {
      if (open) *open = false;
      MyNavigator::pop(context);
    }
    // Matters most when no root navigator was found: the target is then the button's own context,
    // which the pop may have ended.
    if (!targetAlive) return;
    spawn(openPurchaseEntry(target, targetAlive, std::move(entry), "announcement_alt"),
          "announcement alternative");
  }

  FreeUpsellPtr upsell_;
};

}  // namespace

Widget MakeUpsellAltButton(Announcement announcement, std::shared_ptr<bool> open) {
  auto w = std::make_shared<UpsellAltButton>();
  w->announcement = std::move(announcement);
  w->open = std::move(open);
  return w;
}

}  // namespace quelvo
