#include "features/gift/gift_recurring_panel.h"

#include <glib.h>

#include <any>
#include <nlohmann/json.hpp>

#include "features/gift/gift_api.h"
#include "features/gift/gift_ask.h"
#include "features/gift/gift_error_text.h"
#include "features/gift/gift_ui.h"
#include "localization/translations.h"
#include "services/quelvo_outbound_links.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/basic.h"
#include "widgets/buttons/pressable.h"
#include "widgets/dialog.h"
#include "widgets/navigator.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

class GiftRecurringPanelState;

class GiftRecurringPanel : public StatefulOf<GiftRecurringPanel, GiftRecurringPanelState> {
 public:
  GiftRecurringPanelOptions o;
  std::string typeName() const override { return "GiftRecurringPanel"; }
};

Color giftRecurringChipColor(const std::string& status) {
  if (status == "active") return gift_palette::green;
  if (status == "canceled" || status == "ended") return gift_palette::muted;
  return gift_palette::amber;
}

std::string giftRecurringStoreName(const GiftRecurring& r) {
  return r.provider == "googleplay" ? "Google Play" : "App Store";
}

Task<std::optional<bool>> giftRecurringAsk(BuildContext& context) {
  return giftAsk(context, {.name = "gift-recurring-cancel-dialog",
                           .title = "gift_recurring_cancel_title",
                           .body = "gift_recurring_cancel_body",
                           .keepKey = "gift-recurring-keep",
                           .keep = "gift_recurring_cancel_keep",
                           .confirmKey = "gift-recurring-confirm",
                           .confirm = "gift_recurring_cancel",
                           .confirmColor = gift_palette::error});
}

// Only an https address: a custom scheme from the backend would start a program of its own.
Task<bool> giftRecurringOpen(std::string address) {
  bool https = false;
  if (GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED, nullptr)) {
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    https = scheme && g_ascii_strcasecmp(scheme, "https") == 0 && host && *host;
    g_uri_unref(uri);
  }
  if (!https) co_return false;
  try {
    const bool opened = co_await launchUrl(address, LaunchMode::externalApplication);
    co_return opened;
  } catch (const std::exception&) {
    co_return false;
  }
}

class GiftRecurringPanelState : public State<GiftRecurringPanel> {
 public:
  Widget build(BuildContext&) override {
    const Gift& gift = widget().o.gift;
    if (!gift.recurring) return SizedBox(0, 0);
    const GiftRecurring& r = *gift.recurring;
    const std::string periods =
        tr("gift_recurring_periods_paid", {{"count", std::to_string(r.periodsPaid)}});
    const auto periodsText = Text(periods, {.key = Key("gift-recurring-periods"),
                                            .style = {.size = 13.0, .color = gift_palette::muted}});
    std::function<void()> cancel;
    if (!_busy) cancel = [this] { spawn(_cancel(), "gift renewal cancel"); };
    if (widget().o.compact) {
      Widgets line{_chip(r), periodsText};
      if (r.cancelable) line.push_back(_compactCancel(cancel));
      return Wrap(std::move(line),
                  {.key = Key("gift-recurring-compact"), .spacing = 10, .runSpacing = 6});
    }
    Widgets column{
        Wrap({_chip(r), periodsText}, {.spacing = 10, .runSpacing = 6}),
        Text(_hint(r), {.key = Key("gift-recurring-hint"),
                        .style = {.size = 13.0, .color = gift_palette::muted, .height = 1.35}})};
    if (r.cancelable) {
      column.push_back(GiftGhostButton({.key = Key("gift-recurring-cancel"),
                                        .label = tr("gift_recurring_cancel"),
                                        .onPressed = cancel,
                                        .color = gift_palette::error}));
    }
    return GiftSection(
        {.key = Key("gift-recurring-panel"),
         .title = tr("gift_recurring_title"),
         .child = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::start,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 10})});
  }

 private:
  static Widget _chip(const GiftRecurring& r) {
    const Color c = giftRecurringChipColor(r.status);
    return Container(
        {.key = Key("gift-recurring-chip"),
         .padding = EdgeInsets::symmetric(8, 3),
         .decoration = BoxDecoration{.color = c.withOpacity(0.16), .stadium = true},
         .child = Row(
             {Icon(app_icons::autorenew, {.size = 13, .color = c}),
              Flexible(Text(tr(giftRecurringStateText(r)),
                            {.style = {.size = 12.0, .weight = FontWeight::semiBold, .color = c},
                             .maxLines = 1,
                             .overflow = TextOverflow::ellipsis}))},
             {.mainAxisSize = MainAxisSize::min, .spacing = 4})});
  }

  static std::string _hint(const GiftRecurring& r) {
    if (r.status == "canceled") return tr("gift_recurring_canceled_hint");
    if (r.status == "ended") return tr("gift_recurring_ended_hint");
    if (giftRecurringStoreManaged(r)) {
      return tr("gift_recurring_active_hint") + " " +
             tr("gift_recurring_store_hint", {{"store", giftRecurringStoreName(r)}});
    }
    return tr("gift_recurring_active_hint");
  }

  static Widget _compactCancel(std::function<void()> cancel) {
    const std::string label = tr("gift_recurring_cancel");
    return Pressable({.key = Key("gift-recurring-cancel"),
                      .onPressed = cancel,
                      .focusRadius = 6,
                      .label = label,
                      .child = Text(label, {.style = {.size = 13.0,
                                                      .weight = FontWeight::semiBold,
                                                      .color = gift_palette::error,
                                                      .underline = true}})});
  }

  void _record() {
    const Gift& gift = widget().o.gift;
    AppActionEvents::send("gift_recurring_cancel_clicked",
                          {{"gift_id", gift.id}, {"provider", gift.recurring->provider}});
  }

  Task<void> _cancel() {
    if (_busy || !widget().o.gift.recurring) co_return;
    const Alive alive = this->alive();
    const Gift gift = widget().o.gift;
    const GiftRecurring r = *gift.recurring;
    if (giftRecurringStoreManaged(r) && !r.manageUrl.empty()) {
      auto opening = _openStore(r.manageUrl);
      co_await opening;
      co_return;
    }
    auto asking = giftRecurringAsk(context());
    const std::optional<bool> yes = co_await asking;
    if (yes != true || !alive || !mounted()) co_return;
    _record();
    setState([this] { _busy = true; });
    auto sending = GiftApi::cancelRecurring(gift.id);
    const auto answer = co_await sending;
    if (!alive || !mounted()) co_return;
    setState([this] { _busy = false; });
    if (answer.isSuccess() && answer.value()) {
      if (widget().o.onChanged) widget().o.onChanged(*answer.value());
      _say(tr("gift_recurring_canceled_toast"));
      co_return;
    }
    std::string manageUrl;
    if (const auto* details = answer.detailsAs<nlohmann::json>(); details && details->is_object()) {
      const auto it = details->find("manage_url");
      if (it != details->end() && it->is_string()) manageUrl = it->get<std::string>();
    }
    if (answer.code() == "gift_recurring_store_managed" && !manageUrl.empty()) {
      auto opening = _openStore(manageUrl);
      co_await opening;
      co_return;
    }
    _say(giftErrorTextOf(answer));
  }

  Task<void> _openStore(std::string address) {
    const Alive alive = this->alive();
    const std::string store = giftRecurringStoreName(*widget().o.gift.recurring);
    _record();
    auto opening = giftRecurringOpen(address);
    const bool opened = co_await opening;
    if (!opened && alive && mounted()) _say(tr("gift_recurring_store_hint", {{"store", store}}));
  }

  void _say(const std::string& text) {
    if (widget().o.onMessage) widget().o.onMessage(text);
  }

  bool _busy = false;
};

}  // namespace

std::string giftRecurringStateText(const GiftRecurring& r) {
  if (r.status == "active") return "gift_recurring_state_active";
  if (r.status == "canceled") return "gift_recurring_state_canceled";
  if (r.status == "ended") return "gift_recurring_state_ended";
  return "gift_recurring_state_pending";
}

bool giftRecurringStoreManaged(const GiftRecurring& r) {
  return r.provider == "apple" || r.provider == "googleplay";
}

Widget MakeGiftRecurringPanel(GiftRecurringPanelOptions options) {
  auto w = std::make_shared<GiftRecurringPanel>();
  w->o = std::move(options);
  return w;
}

}  // namespace quelvo
