/*
 * Builds two dialogs around the free plan, one offering the paid plans and one asking for
 * notifications, and provides a helper that shows a dialog and waits for a yes or no. Both dialogs
 * are laid out by the same small drawing functions, hold no state and pass the host's callbacks to
 * their buttons. The close icon of the notifications dialog differs: it pops the navigator with
 * false by itself. showFreeAnswerDialog gives its builder an answer function that pops with a
 * bool, so a host can wire such callbacks to it and await the result.
 */
#include "widgets/free/free_offer_dialogs.h"

#include <any>
#include <utility>

#include "localization/interface_language.h"
#include "localization/translations.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/controls.h"
#include "widgets/dialog.h"
#include "widgets/free/free_elements.h"
#include "widgets/navigator.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {

namespace {

// The column takes its minimum height inside a shrink-wrapping scroll view, so a short dialog hugs
// its content and a long one can scroll. The stretch alignment gives direct children the full
// width, which suits the buttons and has to be worked around for anything narrower.
Widget freeDialogFrame(Key key, double maxWidth, Widgets children) {
  Widget body = Column(std::move(children), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min});
  return Center(Container(
      {.key = std::move(key),
       .maxWidth = maxWidth,
       .margin = EdgeInsets::all(16),
       .decoration = BoxDecoration{.color = kFreeDialogFill, .radius = BorderRadius::circular(18)},
       .clip = true,
       .child = ScrollView(
           {.padding = EdgeInsets::all(20), .child = std::move(body), .shrinkWrap = true})}));
}

Widget freeDialogBadge(const std::string& text, Key key = {}) {
  return Container(
      {.padding = EdgeInsets::symmetric(8, 3),
       .decoration = BoxDecoration{.color = kFreeAccentViolet.withOpacity(0.3),
                                   .radius = BorderRadius::circular(7)},
       .child =
           Text(text, {.key = std::move(key),
                       .style = {.size = 11, .weight = FontWeight::bold, .color = kFreeLilac}})});
}

Widget freeDialogTitle(const std::string& text) {
  return Text(text, {.key = Key("free-dialog-title"),
                     .style = {.size = 18, .weight = FontWeight::bold, .color = Colors::white}});
}

Widget freeDialogBody(const std::string& text, Key key = {}) {
  return Text(text, {.key = std::move(key), .style = {.size = 14, .color = kFreeMuted}});
}

// Center lets the action keep its own width in the stretched column, so the focus ring closes
// around the button and not around the whole row.
Widget freeDialogTextAction(Key key, const std::string& label, std::function<void()> onPressed) {
  return Center(MakeTvFocusRing(TextButton({.key = std::move(key),
                                            .label = label,
                                            .onPressed = std::move(onPressed),
                                            .foreground = kFreeLilac}),
                                12));
}

// One notification channel: its icon, title and description, and whether it is on.
Widget freeDialogStatusRow(IconData icon, const std::string& rowTitle, const std::string& rowDesc,
                           bool active, const FreeNotificationTexts& t, Key key) {
  // One tone colours the icon, the border, the fill and the state word, so they cannot disagree
  // about whether the channel is on.
  const Color tone = active ? kFreeGreen : signal_colors::warning;
  return Container(
      {.key = std::move(key),
       .padding = EdgeInsets::all(12),
       .decoration = BoxDecoration{.color = tone.withOpacity(0.08),
                                   .border = {1, tone.withOpacity(0.6)},
                                   .radius = BorderRadius::circular(12)},
       .child = Row({Icon(icon, {.size = 20, .color = tone}),
                     Expanded(Column({Text(rowTitle, {.style = {.size = 14,
                                                                .weight = FontWeight::semiBold,
                                                                .color = Colors::white}}),
                                      Text(rowDesc, {.style = {.size = 12, .color = kFreeMuted}})},
                                     {.spacing = 2})),
                     Text(active ? t.enabled : t.disabled,
                          {.style = {.size = 12, .weight = FontWeight::bold, .color = tone}})},
                    {.spacing = 10})});
}

}  // namespace

Widget FreePreConnectOfferDialog(FreePreConnectOfferDialogOptions o) {
  // Without limits the texts speak of 30 days and a rate of 10. The number is kept beside its
  // string because trPlural picks the plural form by the number and inserts the string.
  const int64_t periodDays = o.limits ? o.limits->periodDays : 30;
  const std::string days = std::to_string(periodDays);
  const std::string rate = std::to_string(o.limits ? o.limits->rateMbps : 10);
  const TrNamedArgs args{{"days", days}, {"rate", rate}};
  // The first of the two plans is the primary action.
  Widget personal = FreeAction(!o.sharedFirst, {.key = Key("free-pre-offer-personal"),
                                                .label = tr("free_pre_offer_personal_cta"),
                                                .onPressed = o.onPersonal});
  Widget shared = FreeAction(o.sharedFirst, {.key = Key("free-pre-offer-shared"),
                                             .label = tr("free_pre_offer_shared_cta"),
                                             .onPressed = o.onShared});
  // The Row keeps the badge at its own width; as a direct child it would have its background
  // stretched across the dialog.
  Widgets children{
      Row({freeDialogBadge(tr("free_pre_offer_badge"))}),
      SizedBox(0, 10),
      freeDialogTitle(tr("free_pre_offer_title")),
      SizedBox(0, 8),
      freeDialogBody(trPlural("free_pre_offer_body", static_cast<double>(periodDays), args),
                     Key("free-pre-offer-body")),
      SizedBox(0, 16)};
  // This choice and the one two lines down test the same flag with the results swapped, so each
  // widget is moved out once. Changing just one of them would push a widget that has already been
  // moved from.
  children.push_back(o.sharedFirst ? std::move(shared) : std::move(personal));
  children.push_back(SizedBox(0, 8));
  children.push_back(o.sharedFirst ? std::move(personal) : std::move(shared));
  children.push_back(SizedBox(0, 8));
  // Going on with the free plan stays last whichever plan leads. It gets the same args as the
  // body, so both name the same number of days.
  children.push_back(freeDialogTextAction(
      Key("free-pre-offer-continue"),
      trPlural("free_pre_offer_continue_free", static_cast<double>(periodDays), args),
      o.onContinue));
  return freeDialogFrame(Key("free-pre-offer-dialog"), 440.0, std::move(children));
}

// No upsell and an upsell without a sum both end at the fixed amount. The notification sentences
// have no wording without a price, so this returns a string where the cards work with an optional.
std::string freeNotificationsPrice(const FreeUpsell* upsell) {
  if (upsell)
    if (auto sum = upsell->sharedMonthSum()) return *sum;
  return "$1.99";
}

// The price goes into two strings in each language, body and shared: "$1.99" reads "$1.99/mo" in
// English. The callers' price brings its own currency sign, and the month suffix is added here.
// Designated initializers have to follow the field order of the struct, so fields cannot be
// reordered in one place alone.
FreeNotificationTexts freeNotificationTexts(const std::string& languageCode,
                                            const std::string& price) {
  // The codes are compared whole, so "ru" matches and "ru-RU" would get the English texts.
  if (languageCode == "ru")
    return {.badge = "УСЛОВИЕ ТАРИФА FREE · PUSH + EMAIL",
            .title = "Для работы тарифа FREE включите Push и Email-уведомления",
            .body =
                "На аккаунтах без платных услуг тариф FREE работает только при включённых Push "
                "и Email-уведомлениях. Их отключение автоматически приостанавливает FREE. Для "
                "платных тарифов (SHARED от " +
                price + "/мес. и PERSONAL с 7 днями триала) это требование не действует.",
            .pushTitle = "Push-уведомления приложения",
            .pushDesc = "Статус сессии FREE, важные уведомления и предложения",
            .emailTitle = "Email-уведомления на почту аккаунта",
            .emailDesc = "Уведомления о работе тарифа FREE и сервисные письма",
            .enabled = "Включено",
            .disabled = "Выключено",
            .enable = "Включить Push и Email и запустить FREE",
            .shared = "Выбрать SHARED (" + price + "/мес.) — без условий",
            .personal = "Попробовать PERSONAL (до 400 Мбит/с, свой IP)"};
  if (languageCode == "zh")
    return {.badge = "FREE 套餐条件 · PUSH + 邮件通知",
            .title = "开启 Push 与邮件通知以启用 FREE 套餐",
            .body =
                "在没有付费服务的账户上，FREE 套餐需要开启全部 Push 与邮件通知。关闭通知会"
                "自动暂停 FREE。付费套餐（SHARED " +
                price + "/月 及 PERSONAL 7 天试用）无此限制。",
            .pushTitle = "应用 Push 通知",
            .pushDesc = "FREE 会话状态、重要通知与优惠提醒",
            .emailTitle = "账户邮箱通知",
            .emailDesc = "FREE 套餐状态与服务邮件",
            .enabled = "已开启",
            .disabled = "未开启",
            .enable = "开启 Push 和邮件并连接 FREE",
            .shared = "选择 SHARED (" + price + "/月) — 无通知限制",
            .personal = "体验 PERSONAL（最高 400 Mbps，独立 IP）"};
  // The default, reached with an empty code as well. A new language needs its own return above
  // this one, and a field left out there still compiles and takes its default, so the missing text
  // shows up only on screen.
  return {.badge = "FREE PLAN CONDITION · PUSH + EMAIL",
          .title = "Enable Push & Email notifications to use the FREE plan",
          .body =
              "On accounts without paid services, the FREE plan requires all Push and Email "
              "notifications to be enabled. Turning them off pauses FREE automatically. Paid "
              "plans (SHARED from " +
              price + "/mo and PERSONAL with 7-day trial) have no notification requirement.",
          .pushTitle = "App Push notifications",
          .pushDesc = "FREE session status, important alerts & offers",
          .emailTitle = "Account Email notifications",
          .emailDesc = "FREE plan updates and service notifications",
          .enabled = "Enabled",
          .disabled = "Disabled",
          .enable = "Enable Push & Email and connect FREE",
          .shared = "Choose SHARED (" + price + "/mo) — no conditions",
          .personal = "Try PERSONAL (up to 400 Mbps, dedicated IP)"};
}

Widget FreeNotificationsRequiredDialog(FreeNotificationsRequiredDialogOptions o) {
  // Language and price are read when the dialog is built, so the texts, the status rows and the
  // buttons agree with each other. A later change shows once the host builds the dialog again.
  const FreeNotificationTexts t =
      freeNotificationTexts(interfaceLanguageCode(), freeNotificationsPrice(o.upsell.get()));
  // The close icon answers false: not now.
  Widget closeIcon = Builder([](BuildContext& c) {
    NavigatorState* nav = navigatorOf(c);
    // One lambda serves both the tap and the accessibility press, so the two end in the same pop.
    // With no navigator found it does nothing.
    auto close = [nav] {
      // The any has to hold a plain bool, the type showFreeAnswerDialog opens its dialogs with.
      if (nav) nav->pop(std::any(false));
    };
    return MakeTvFocusRing(
        Semantics({.role = SemanticsRole::button,
                   .label = tr("close"),
                   .onPress = close,
                   .child = GestureDetector(
                       {.key = Key("free-notifications-close"),
                        .onTap = close,
                        .child = Icon(Icons::close, {.size = 22, .color = kFreeMuted})})}),
        12);
  });
  // The Expanded around the badge takes the spare width and pushes the close icon to the far edge,
  // and the inner Row keeps the badge from stretching. The two status rows show pushEnabled and
  // emailEnabled as passed in and have no tap of their own. Nothing in this function pops the
  // dialog for the three buttons: closing it is up to the callbacks.
  Widgets children{
      Row({Icon(app_icons::bell, {.size = 18, .color = kFreeLilac}),
           Expanded(Row({freeDialogBadge(t.badge, Key("free-notifications-badge"))})),
           std::move(closeIcon)},
          {.spacing = 8}),
      SizedBox(0, 10),
      freeDialogTitle(t.title),
      SizedBox(0, 8),
      freeDialogBody(t.body, Key("free-notifications-body")),
      SizedBox(0, 12),
      freeDialogStatusRow(app_icons::phoneIphone, t.pushTitle, t.pushDesc, o.pushEnabled, t,
                          Key("free-notifications-push")),
      SizedBox(0, 8),
      freeDialogStatusRow(app_icons::mail, t.emailTitle, t.emailDesc, o.emailEnabled, t,
                          Key("free-notifications-email")),
      SizedBox(0, 16),
      FreePrimaryAction({.key = Key("free-notifications-enable"),
                         .label = t.enable,
                         .onPressed = o.onEnable,
                         .icon = Icons::check}),
      SizedBox(0, 8),
      FreeOutlineAction(
          {.key = Key("free-notifications-shared"), .label = t.shared, .onPressed = o.onShared}),
      SizedBox(0, 8),
      freeDialogTextAction(Key("free-notifications-personal"), t.personal, o.onPersonal)};
  return freeDialogFrame(Key("free-notifications-dialog"), 460.0, std::move(children));
}

// Turns a dialog into a question to await: the builder receives an answer function, and the value
// it is called with becomes the result of the task.
Task<std::optional<bool>> showFreeAnswerDialog(
    BuildContext& context, std::string name,
    std::function<Widget(std::function<void(bool)> answer)> builder) {
  DialogOptions options;
  options.name = std::move(name);
  // The builder is moved into the closure and called there without being used up, so the dialog
  // can be built more than once.
  options.builder = [builder = std::move(builder)](BuildContext& c) {
    // Looked up from the dialog's own context, so the answer goes to the navigator above the
    // dialog and not to one found from the caller's context.
    NavigatorState* nav = navigatorOf(c);
    // Every call pops, so a dialog should answer once.
    return builder([nav](bool answer) {
      if (nav) nav->pop(std::any(answer));
    });
  };
  // This function is no coroutine and returns the task of showDialog as it is. The optional keeps
  // two outcomes apart: false is an answer that was given, and an empty result is a dialog that
  // closed without one.
  return showDialog<bool>(context, std::move(options));
}

}  // namespace quelvo
