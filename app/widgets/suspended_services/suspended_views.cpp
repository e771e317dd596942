/*
 * Turns lists of suspended services into widgets and wires their buttons. The notice card and the
 * section rebuild when the place catalogue's revision changes, because their texts contain place
 * names resolved during the build. The section fixes an account scope when its state starts and
 * hands it to the rows together with a test of whether that account still applies. The rows pass
 * both on to the renew and delete flows, next to a token that tells whether the row still exists.
 * Whether a failed load is shown is decided apart from this, by comparing the account it was made
 * for with the present one.
 */
#include "widgets/suspended_services/suspended_views.h"

#include <algorithm>

#include "foundation/lifetime.h"
#include "localization/ascii_trim.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "utils/service_dates.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/card_close_button.h"
#include "widgets/buttons/gradient_pill_button.h"
#include "widgets/controls.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/semantics.h"
#include "widgets/signal_colors.h"
#include "widgets/suspended_services/suspended_delete.h"
#include "widgets/suspended_services/suspended_renewal.h"
#include "widgets/suspended_services/suspended_seams.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

// Declared ahead because the widget's base class names its state type before that type is defined.
class SuspendedServicesSectionState;

class SuspendedServicesSectionWidget
    : public StatefulOf<SuspendedServicesSectionWidget, SuspendedServicesSectionState> {
 public:
  explicit SuspendedServicesSectionWidget(SuspendedServicesSectionOptions o) : o(std::move(o)) {}
  SuspendedServicesSectionOptions o;
  std::string typeName() const override { return "SuspendedServicesSection"; }
};

constexpr Color kCardBorder = Color::argb(0xFF2B3C63);
constexpr Color kGreen = Color::argb(0xFF6FD49B);
constexpr Color kTeal = Color::argb(0xFF4DD0C8);
constexpr Color kBlue = Color::argb(0xFF7FA6FF);

Widget primaryPill(const std::string& key, const std::string& label, std::function<void()> onTap) {
  return GradientPillButton({.key = Key(key),
                             .label = label,
                             .onTap = std::move(onTap),
                             .start = Color::argb(0xFF5B7CFA),
                             .end = Color::argb(0xFF3D5BE0)});
}

// Gives an empty string for an undated service. noticeCard tests restoreUntil before each call and
// picks a text without a date otherwise, so the empty string does not end up in a sentence.
std::string dateOf(BuildContext& context, const SuspendedService& s) {
  return s.restoreUntil ? formatServiceDate(*s.restoreUntil, serviceDateLocale(context)) : "";
}

// ---- the notice card ----

Widget noticeCard(BuildContext& context, const SuspendedNoticeCardOptions& o) {
  const std::vector<SuspendedService> sorted = sortedByRestoreDate(o.services);
  // The service with the earliest date: of 9 May, undated and 3 May it is 3 May. An undated one is
  // featured only when no service has a date. front() needs a non-empty list, which
  // SuspendedNoticeCard ensures.
  const SuspendedService& featured = sorted.front();
  const bool one = sorted.size() == 1;
  const std::string title =
      one ? tr("suspended_banner_title_one")
          : trPlural("suspended_banner_title_many", static_cast<double>(sorted.size()),
                     {{"count", std::to_string(sorted.size())}});
  std::string body;
  if (one) {
    const std::string place = suspendedPlace(featured).title();
    body = featured.restoreUntil ? tr("suspended_banner_body_one",
                                      {{"place", place}, {"date", dateOf(context, featured)}})
                                 : tr("suspended_banner_body_one_nodate", {{"place", place}});
  } else {
    // With several services the text names one date, the earliest, and no place. If the featured
    // service has no date then none of them has, since undated ones sort last.
    body = featured.restoreUntil
               ? tr("suspended_banner_body_many", {{"date", dateOf(context, featured)}})
               : tr("suspended_banner_body_many_nodate");
  }
  // Copied because the tap comes after this build has returned. The lambda also holds its own copy
  // of featured, which is a reference into the local list and would dangle if captured as one.
  const auto onRenew = o.onRenew;
  Widgets actions{primaryPill("suspended-banner-renew", tr("suspended_renew"), [onRenew, featured] {
    if (onRenew) onRenew(featured);
  })};
  // The renew button acts on the featured service alone, so a second button leads to the others
  // once there is more than one.
  if (!one) {
    actions.push_back(SizedBox(10, 0));
    actions.push_back(OutlinedButton({.key = Key("suspended-banner-show"),
                                      .label = tr("suspended_show_all"),
                                      .onPressed = o.onShowAll,
                                      .foreground = Colors::white,
                                      .height = 40}));
  }
  Widget texts = Column(
      {Text(title, {.key = Key("suspended-banner-title"),
                    .style = {.size = 15.0, .weight = FontWeight::semiBold, .color = Colors::white},
                    .maxLines = 2,
                    .overflow = TextOverflow::ellipsis}),
       SizedBox(0, 4),
       Text(body, {.key = Key("suspended-banner-body"),
                   .style = {.size = 13.0, .color = app_colors::muted},
                   .maxLines = 3,
                   .overflow = TextOverflow::ellipsis})},
      {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min});
  return Center(Container(
      {.key = Key("suspended-banner"),
       .maxWidth = 420,
       .padding = EdgeInsets::only(14, 12, 6, 14),
       .margin = EdgeInsets::symmetric(16, 0),
       .decoration = BoxDecoration{.color = app_colors::statusCard,
                                   .border = {1, kCardBorder},
                                   .radius = BorderRadius::circular(18)},
       .child = Column(
           {Row({Icon(app_icons::pause, {.size = 22, .color = signal_colors::caution}),
                 SizedBox(10, 0), Expanded(texts),
                 CardCloseButton(
                     {.key = Key("suspended-banner-dismiss"), .onPressed = o.onDismiss})},
                {.crossAxisAlignment = CrossAxisAlignment::start}),
            SizedBox(0, 12), Row(std::move(actions))},
           {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min})}));
}

// ---- one row of the section ----

struct RowArgs {
  AccountRequestScope scope;
  // Asked when an action runs, not when the row is built. The section puts its own test here,
  // which turns false when the section is gone or the session has changed.
  std::function<bool()> isCurrent;
  SuspendedService service;
  // While this is set, the refresh and delete buttons get no handler. Renew keeps its handler.
  bool loading = false;
  // May be empty; the refresh handler checks it before starting the reload.
  std::function<Task<void>()> onChanged;
};

class SuspendedRowState;

class SuspendedRowWidget : public StatefulOf<SuspendedRowWidget, SuspendedRowState> {
 public:
  explicit SuspendedRowWidget(RowArgs a) : a(std::move(a)) {}
  RowArgs a;
  std::string typeName() const override { return "_SuspendedRow"; }
};

class SuspendedRowState : public State<SuspendedRowWidget> {
 public:
  // Hands over the same context address that actions() gives to confirmDeleteSuspended, so the
  // delete code can match the two when the row goes away.
  void dispose() override { forgetDeleteFlows(&context()); }

  // Collects the row from top to bottom in lines: name, tier and price, then an optional detail
  // line, the status, an optional restore deadline and the buttons. A restoring service loses the
  // price and the deadline and gets another icon, colour and set of buttons. Keys end in the
  // service's id, so that equal parts of different rows can be told apart.
  Widget build(BuildContext& context) override {
    const RowArgs& a = widget().a;
    const SuspendedService& s = a.service;
    const ServicePlace place = suspendedPlace(s);
    const bool restoring = s.restoring();
    const std::string locale = serviceDateLocale(context);

    // The name alone is flexible, so a long one is cut with an ellipsis while the tier badge keeps
    // its full width.
    Widgets title{
        Flexible(
            Text(place.name,
                 {.style = {.size = 15.0, .weight = FontWeight::semiBold, .color = Colors::white},
                  .maxLines = 1,
                  .overflow = TextOverflow::ellipsis})),
        SizedBox(8, 0),
        Padding(EdgeInsets::all(0), SuspendedTierBadge(s.tier), Key("suspended-tier-" + s.id))};
    Widgets head{Expanded(Row(std::move(title)))};
    const std::string price = tidyServicePrice(s.price, s.currency);
    // The gap is added together with the price, so a missing price leaves no empty space at the
    // end of the line.
    if (!price.empty() && !restoring) {
      head.push_back(SizedBox(8, 0));
      head.push_back(
          Text(price,
               {.key = Key("suspended-price-" + s.id),
                .style = {.size = 14.0, .weight = FontWeight::semiBold, .color = Colors::white}}));
    }
    Widgets lines{Row(std::move(head))};

    std::vector<std::string> detailParts;
    // The city can be absent or present but empty. Both are skipped, as an empty part would leave
    // a stray separator in the joined text.
    if (place.city && !place.city->empty()) detailParts.push_back(*place.city);
    if (!trimAscii(s.label, kLineBlanks).empty())
      detailParts.push_back(trimAscii(s.label, kLineBlanks));
    // Compared trimmed and in lower case, as SuspendedTierBadge does, so "FREE" counts as free
    // here and in the badge. A free service gets an empty ip, which leaves out the address chip
    // below.
    const bool free = lowerAscii(trimAscii(s.tier, kLineBlanks)) == "free";
    const std::string ip = free ? std::string() : trimAscii(s.ipv4, kLineBlanks);
    // Without a detail or an address the whole line is left out, along with the gap above it.
    if (!detailParts.empty() || !ip.empty()) {
      std::string detail;
      // The separator goes before each part except the first: "Oslo" and "Home" become "Oslo ·
      // Home", and a single part stands alone.
      for (const auto& p : detailParts) detail += (detail.empty() ? "" : " · ") + p;
      Widgets row;
      if (!detail.empty()) {
        row.push_back(Flexible(Text(detail, {.style = {.size = 12.0, .color = app_colors::muted},
                                             .maxLines = 1,
                                             .overflow = TextOverflow::ellipsis})));
      }
      if (!ip.empty()) {
        // The gap is needed only between text and chip; a chip on its own starts at the left edge.
        if (!row.empty()) row.push_back(SizedBox(8, 0));
        // SuspendedIpChip takes no key, so a padding of zero carries it without changing the
        // layout. The tier badge above is keyed the same way.
        row.push_back(
            Padding(EdgeInsets::all(0), SuspendedIpChip(ip), Key("suspended-ip-" + s.id)));
      }
      lines.push_back(SizedBox(0, 4));
      lines.push_back(Row(std::move(row)));
    }

    const Color statusColor = restoring ? kGreen : signal_colors::caution;
    // The order of the cases matters: restoring wins even if a restore date is still set, then
    // comes the text with the date, and an undated service falls back to the plain suspended text.
    const std::string status =
        restoring ? tr("renewal_restoring")
        : s.restoreUntil
            ? tr("suspended_row_status", {{"date", formatServiceDate(*s.restoreUntil, locale)}})
            : tr("renewal_suspended");
    lines.push_back(SizedBox(0, 6));
    lines.push_back(Row({Icon(restoring ? Icons::checkCircle : app_icons::clock,
                              {.size = 16, .color = statusColor}),
                         SizedBox(6, 0),
                         Flexible(Text(status, {.key = Key("suspended-status-" + s.id),
                                                .style = {.size = 12.5, .color = statusColor}}))}));
    // Repeats the deadline with formatServiceDateTime, where the status line uses
    // formatServiceDate. A restoring service has no use for it, as its status speaks of the
    // restore instead.
    if (s.restoreUntil && !restoring) {
      lines.push_back(SizedBox(0, 2));
      lines.push_back(
          Text(trArgs("renewal_restore_until", {formatServiceDateTime(*s.restoreUntil, locale)}),
               {.key = Key("suspended-restore-" + s.id),
                .style = {.size = 12.0, .color = app_colors::muted}}));
    }

    lines.push_back(SizedBox(0, 10));
    lines.push_back(actions(a));

    // One group per service, so that its "Renew" and "Delete" say which service they act on.
    std::string groupName = place.name;
    // The city is added only if it differs from the name. "Singapore" with the city "Singapore" is
    // read out once, while "Norway" with "Oslo" becomes "Norway, Oslo".
    if (place.city && !place.city->empty() && *place.city != place.name)
      groupName += ", " + *place.city;
    return Semantics(
        {.role = SemanticsRole::group,
         .label = groupName,
         .child = Container(
             {.key = Key("suspended-row-" + s.id),
              .padding = EdgeInsets::all(12),
              .margin = EdgeInsets::symmetric(0, 4),
              .decoration = BoxDecoration{.color = app_colors::statusCard,
                                          .border = {1, kCardBorder},
                                          .radius = BorderRadius::circular(14)},
              .child = Row({ServicePlaceFlag(
                                {.countryCode = place.countryCode, .name = place.name, .size = 32}),
                            SizedBox(12, 0),
                            Expanded(Column(std::move(lines),
                                            {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min}))},
                           {.crossAxisAlignment = CrossAxisAlignment::start})})});
  }

 private:
  // Chooses the buttons by the service's state: a restoring one offers refresh alone, any other
  // one renew and delete. Renew is there even when delete has no handler.
  Widget actions(const RowArgs& a) {
    const SuspendedService& s = a.service;
    // Copied, because the handlers run after this build and a reference into the widget's
    // arguments could be gone by then.
    const auto onChanged = a.onChanged;
    if (s.restoring()) {
      // Stays empty while a load is running, so that this button cannot start a second reload on
      // top of it.
      std::function<void()> refresh;
      if (!a.loading) {
        refresh = [onChanged] {
          if (onChanged) spawn(onChanged(), "suspended refresh");
        };
      }
      return Row({OutlinedButton({.key = Key("suspended-reload-" + s.id),
                                  .label = tr("renewal_refresh"),
                                  .icon = Icons::refresh,
                                  .onPressed = std::move(refresh),
                                  .foreground = Colors::white,
                                  .height = 36})});
    }
    BuildContext* ctx = &context();
    // Goes by value into both handlers below, next to the raw context pointer. They test it before
    // anything else, since ctx must not be used once this row's state is gone.
    const Alive alive = this->alive();
    const auto scope = a.scope;
    const auto isCurrent = a.isCurrent;
    std::function<void()> remove;
    // Without a handler the button remains visible but has nothing to run. For a service with
    // canDelete false the section explains this in a note under the rows.
    if (s.canDelete && !a.loading) {
      remove = [ctx, alive, s, onChanged, scope, isCurrent] {
        if (!alive) return;
        spawn(confirmDeleteSuspended(ctx, alive, s, onChanged, scope, isCurrent),
              "suspended delete");
      };
    }
    return Row({FilledButton({.key = Key("suspended-renew-" + s.id),
                              .label = tr("suspended_renew"),
                              .onPressed =
                                  [ctx, alive, s, onChanged, scope, isCurrent] {
                                    if (!alive) return;
                                    // The spawned flow can go on after the tap has returned. It
                                    // therefore gets alive and isCurrent as well, to ask again
                                    // later, and its own copy of the service rather than a
                                    // reference into this row.
                                    spawn(
                                        renewSuspended(ctx, alive, s, onChanged, scope, isCurrent),
                                        "suspended renew");
                                  },
                              .background = app_colors::brand,
                              .foreground = Colors::white,
                              .height = 36}),
                SizedBox(8, 0),
                TextButton({.key = Key("suspended-delete-" + s.id),
                            .label = tr("suspended_delete"),
                            .icon = Icons::delete_,
                            .onPressed = std::move(remove),
                            .foreground = app_colors::muted,
                            .height = 36})});
  }
};

// ---- the section ----

class SuspendedServicesSectionState : public State<SuspendedServicesSectionWidget> {
 public:
  // Settles the account scope once for the lifetime of this state: the given one, or else the one
  // in force at this moment. A later rebuild with other options does not replace it, so actions in
  // the list stay tied to the account the section was opened for. Capturing it in build instead
  // would let an account change pass unnoticed.
  void initState() override {
    const auto& given = widget().o.accountScope;
    _original = given ? *given : MyAPI::captureAccountRequestScope();
  }

  Widget build(BuildContext&) override {
    const auto& o = widget().o;
    // An empty list takes no space and does not listen to the catalogue either.
    if (o.services.empty()) return SizedBox(0, 0);
    // Place names are resolved inside content(), so a new catalogue revision has to run it again.
    // Without the listener the rows would keep the names of their first build.
    return ValueListenableBuilder<int>(ServicePlaceCatalog::revision(),
                                       [this](BuildContext&, const int&) { return content(); });
  }

 private:
  bool current() const {
    const auto& o = widget().o;
    // All conditions must hold, and a missing isCurrent option counts as a yes. _original can be
    // dereferenced because initState fills it before the first build.
    return mounted() && _original->isCurrentNativeSession() && (!o.isCurrent || o.isCurrent());
  }

  Widget content() {
    const auto& o = widget().o;
    const Alive alive = this->alive();
    // The token has to come first: current() reads this object, and flows holding the test may
    // call it after the state is destroyed. The && then stops before this is touched.
    const auto test = [this, alive] { return alive && current(); };
    BuildContext* ctx = &context();
    // A copy for the history handler and for the rows, so that neither depends on this state still
    // being there.
    const AccountRequestScope scope = *_original;
    Widgets column{Row(
        {Expanded(Text(
             tr("suspended_section_title") + " · " + std::to_string(o.services.size()),
             {.key = Key("suspended-section-title"),
              .style = {.size = 15.0, .weight = FontWeight::semiBold, .color = Colors::white}})),
         TextButton({.key = Key("suspended-section-history"),
                     .label = tr("service_history_open"),
                     .onPressed =
                         [ctx, scope, test] {
                           // Asked at the time of the tap, as the session may have changed since
                           // the build. The test is also passed along, so that the page can repeat
                           // it.
                           if (test()) homeNoticeSeams().openServiceHistory(ctx, scope, test);
                         },
                     .foreground = kBlue})})};
    bool undeletable = false;
    for (const auto& s : o.services) {
      // One such service is enough for the single note below the rows. Restoring services do not
      // count, because their row has no delete button to explain.
      if (!s.restoring() && !s.canDelete) undeletable = true;
      // Each row receives the section's combined test, not the bare isCurrent option, so its
      // actions also notice a closed section and a changed session.
      column.push_back(make<SuspendedRowWidget>(RowArgs{.scope = scope,
                                                        .isCurrent = test,
                                                        .service = s,
                                                        .loading = o.loading,
                                                        .onChanged = o.onChanged}));
    }
    if (undeletable) {
      column.push_back(SizedBox(0, 6));
      column.push_back(
          Row({Icon(Icons::info, {.size = 16, .color = app_colors::muted}), SizedBox(6, 0),
               Expanded(Text(tr("suspended_delete_unavailable"),
                             {.key = Key("suspended-delete-note"),
                              .style = {.size = 12.0, .color = app_colors::muted}}))},
              {.crossAxisAlignment = CrossAxisAlignment::start}));
    }
    return Padding(EdgeInsets::symmetric(16, 8),
                   Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min}));
  }

  std::optional<AccountRequestScope> _original;
};

// Both forms of the button share one key. While loading it shows a spinner and has no handler, so
// onRetry cannot be started twice; afterwards it offers the retry again.
Widget loadErrorCard(bool loading, std::function<void()> onRetry) {
  Widget button =
      loading
          ? OutlinedButton({.key = Key("stopped-services-retry"),
                            .child = Row({SizedBox(14, 14, Spinner({.thickness = 2, .size = 14})),
                                          SizedBox(8, 0), Text(tr("loading"))},
                                         {.mainAxisSize = MainAxisSize::min}),
                            .foreground = Colors::white,
                            .height = 36})
          : OutlinedButton({.key = Key("stopped-services-retry"),
                            .label = tr("retry"),
                            .icon = Icons::refresh,
                            .onPressed = std::move(onRetry),
                            .foreground = Colors::white,
                            .height = 36});
  // As a live region the card is announced by screen readers when it appears, without the user
  // having to move to it.
  return Semantics(
      {.liveRegion = true,
       .child = Container(
           {.key = Key("stopped-services-load-error"),
            .padding = EdgeInsets::all(14),
            .margin = EdgeInsets::symmetric(16, 6),
            .decoration = BoxDecoration{.color = app_colors::statusCard,
                                        .border = {1, kCardBorder},
                                        .radius = BorderRadius::circular(14)},
            .child =
                Row({Icon(app_icons::cloudOff, {.size = 22, .color = app_colors::muted}),
                     SizedBox(12, 0),
                     Expanded(Column({Text(tr("renewal_list_error_title"),
                                           {.style = {.size = 14.0,
                                                      .weight = FontWeight::semiBold,
                                                      .color = Colors::white}}),
                                      SizedBox(0, 2),
                                      Text(tr("renewal_list_error"),
                                           {.style = {.size = 12.0, .color = app_colors::muted}}),
                                      SizedBox(0, 8), Row({button})},
                                     {.crossAxisAlignment = CrossAxisAlignment::start,
                                      .mainAxisSize = MainAxisSize::min}))},
                    {.crossAxisAlignment = CrossAxisAlignment::start})})});
}
}  // namespace

// Swaps only the part before the first "-" or "_" and keeps the rest: "iw-IL" gives "he-IL" and
// "in_ID" gives "id_ID". Without a separator the whole string is the base, so "ji" gives "yi". The
// base must match fully and in lower case; "ind" or "IW" comes back unchanged.
std::string suspendedPlaceLanguage(std::string language) {
  const std::string base = language.substr(0, language.find_first_of("-_"));
  if (base == "in") return "id" + language.substr(base.size());
  if (base == "iw") return "he" + language.substr(base.size());
  if (base == "ji") return "yi" + language.substr(base.size());
  return language;
}

// Shared by the notice card and the rows, so that both call a service's place the same. The
// language is read on each call, so a result should not be kept across a language change.
ServicePlace suspendedPlace(const SuspendedService& service) {
  return ServicePlace::resolve(
      suspendedPlaceLanguage(Translations::language()), service.locationName,
      {.country = service.country, .flag = service.flag, .location = service.location});
}

std::vector<SuspendedService> sortedByRestoreDate(std::vector<SuspendedService> services) {
  std::stable_sort(services.begin(), services.end(),
                   [](const SuspendedService& a, const SuspendedService& b) {
                     // A dated service goes before an undated one. Two undated ones give false in
                     // both directions and so count as equal, which keeps the ordering valid for
                     // the sort and their given order intact. It also means that neither date is
                     // read below unless both exist.
                     if (!a.restoreUntil || !b.restoreUntil) {
                       return a.restoreUntil.has_value() && !b.restoreUntil.has_value();
                     }
                     return *a.restoreUntil < *b.restoreUntil;
                   });
  return services;
}

// The empty list must be caught here, because noticeCard reads the first service. The options are
// moved into the builder, which owns them for as long as it may be called again.
Widget SuspendedNoticeCard(SuspendedNoticeCardOptions options) {
  if (options.services.empty()) return Widget();
  return ValueListenableBuilder<int>(
      ServicePlaceCatalog::revision(),
      [o = std::move(options)](BuildContext& c, const int&) { return noticeCard(c, o); });
}

Widget SuspendedServicesSection(SuspendedServicesSectionOptions options) {
  return make<SuspendedServicesSectionWidget>(std::move(options));
}

bool suspendedLoadErrorShown(const SuspendedServicesOptions& o) {
  if (!o.loadFailed) return false;
  // A failure stamped with a revision is shown only if revision and owner both still match: one
  // from revision 4 is dropped once the account is at 5. Without a revision the owner is not
  // compared at all.
  if (o.loadRevision) {
    if (*o.loadRevision != MyAPI::accountRevision().value()) return false;
    if (o.loadOwner != MyAPI::captureAccountRequestScope().owner()) return false;
  }
  // The error is left out only when there are active services and no suspended ones are listed. It
  // appears if suspended services are listed, as that list may be out of date, or if there is no
  // active service.
  return !o.services.empty() || !o.hasActiveServices;
}

Widget SuspendedServices(SuspendedServicesOptions o) {
  // The bar is for a load that has not failed. During a retry loading and loadFailed are both set,
  // and the error card stays with its spinner, provided the failure still applies.
  if (o.loading && !o.loadFailed) {
    return Padding(EdgeInsets::symmetric(16, 4),
                   ProgressBar({.key = Key("suspended-services-loading"),
                                .color = app_colors::brand,
                                .trackColor = kCardBorder,
                                .thickness = 2}));
  }
  if (suspendedLoadErrorShown(o)) return loadErrorCard(o.loading, o.onRetry);
  return Widget();
}

Widget SuspendedTierBadge(const std::string& tier) {
  // Trimmed and put in lower case before the comparisons. Anything other than "shared" or "free",
  // an empty tier included, gets the personal icon, label and colour, so the three choices below
  // must keep the same cases.
  const std::string t = lowerAscii(trimAscii(tier, kLineBlanks));
  const IconData icon = t == "shared" ? app_icons::group
                        : t == "free" ? Icons::public_
                                      : Icons::person;
  const std::string label = t == "shared" ? "Shared" : t == "free" ? "Free" : "Personal";
  const Color color = t == "shared" ? kTeal : t == "free" ? kGreen : kBlue;
  return Container(
      {.padding = EdgeInsets::symmetric(8, 3),
       .decoration = BoxDecoration{.color = color.withOpacity(0.16), .stadium = true},
       .child = Row(
           {Icon(icon, {.size = 13, .color = color}), SizedBox(4, 0),
            Text(label, {.style = {.size = 11.5, .weight = FontWeight::semiBold, .color = color}})},
           {.mainAxisSize = MainAxisSize::min})});
}

Widget SuspendedIpChip(const std::string& address) {
  const std::string a = trimAscii(address, kLineBlanks);
  // A blank address gives an empty widget instead of a chip without a number. The row filters such
  // addresses beforehand, but other callers can rely on this.
  if (a.empty()) return Widget();
  return Container(
      {.padding = EdgeInsets::symmetric(8, 2),
       .decoration =
           BoxDecoration{.color = Color::argb(0xFF223152), .radius = BorderRadius::circular(8)},
       .child = Text(trArgs("vpn_sheet_ip", {a}),
                     {.style = {.size = 11.5, .color = Colors::white}, .maxLines = 1})});
}

}  // namespace quelvo
