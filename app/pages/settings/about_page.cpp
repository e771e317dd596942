/*
 * Builds the About page and opens its links by one of two routes. The site, mirror and social
 * links go through _launch, which tries several ways of opening and ends in an alert if none
 * works; the legal pages and support links go through openIfPossible, which stays silent when
 * nothing opens. Both run as spawned tasks that own a copy of the address, so they depend on
 * neither the page nor its build context. Addresses and contacts are read from the current
 * endpoint configuration during each build, and the site paths get the prefix of the current
 * language.
 */
#include "pages/settings/about_page.h"

#include <glib.h>

#include "channels/plugin_registry.h"
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "localization/app_languages.h"
#include "localization/ascii_trim.h"
#include "localization/locale_tag.h"
#include "localization/translations.h"
#include "platform/alert_dialogs.h"
#include "platform/url_launcher.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/reconnect_hold.h"
#include "services/my_api/site_endpoint.h"
#include "services/my_api/uri_component.h"
#include "services/quelvo_outbound_links.h"
#include "services/startup/client_identity.h"
#include "utils/app_asset.h"
#include "utils/my_navigator.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/back_title_bar.h"
#include "widgets/buttons/pressable.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/icon_mark.h"
#include "widgets/inherited.h"
#include "widgets/others/primary_background.h"
#include "widgets/others/trustpilot_review_card.h"
#include "widgets/scroll.h"
#include "widgets/signal_colors.h"
#include "widgets/snack_bar.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"
#include "widgets/update/update_texts.h"

namespace quelvo {
namespace {

constexpr Logger kAboutPageLog("[URL LAUNCH]");
// Shared by the website cards, the document buttons and the maximum width of the whole column, so
// their edges line up; change it in one place only.
constexpr double kContentWidth = 320;
constexpr const char* kAboutAssets = "assets/images/buttons/about/";
// The product's mark in colour (drawn from quelvo_logo_color.svg beside it).
constexpr const char* kAboutLogoAsset = "assets/images/logos/quelvo_logo_color.png";

std::string aboutAsset(const char* name) { return appAsset(std::string(kAboutAssets) + name); }

// The alert of a link that could not be opened.
void showLaunchAlert(const std::string& message) {
  auto alerts = platformService<AlertDialogs>();
  // Without a dialog service the failure goes unshown; callers get no sign of it.
  if (!alerts) return;
  Task<std::optional<size_t>> showing = alerts->show(
      {.title = tr("url_launch_error_title"), .message = message, .style = AlertStyle::error});
  // Spawned rather than awaited, so _launch can finish while the alert is still on screen.
  spawn(showing, "launch alert");
}

std::string failedLine(const std::string& uri) { return tr("url_launch_failed") + "\n" + uri; }

// Used before any opening was tried: the address has no scheme, there is no launcher, or the
// launcher answered that it cannot open it.
std::string cannotHandleText(const std::string& uri) {
  return failedLine(uri) + "\n\n" + tr("url_launch_reason_cannot_handle") + "\n\n" +
         tr("url_launch_may_be_due") + "\n• " + tr("url_launch_missing_browser") + "\n• " +
         tr("url_launch_security_restrictions") + "\n• " + tr("url_launch_url_format");
}

// Used after external application, platform default and web view have each been tried and reported
// no success.
std::string allModesFailedText(const std::string& uri) {
  return failedLine(uri) + "\n\n" + tr("url_launch_reason_all_failed") + "\n\n" +
         tr("url_launch_please_check") + "\n• " + tr("url_launch_internet_connection") + "\n• " +
         tr("url_launch_browser_installed") + "\n• " + tr("url_launch_default_program");
}

// One way of opening; an exception counts as not opened.
Task<bool> openIn(std::string uri, LaunchMode mode) {
  bool opened = false;
  try {
    Task<bool> opening = launchUrl(uri, mode);
    opened = co_await opening;
  } catch (...) {
    // Cancellation has to travel on. Swallowed here it would look like a link that did not open,
    // and _launch would go on to the next mode.
    rethrowIfCancelled();
    kAboutPageLog.debug("{}: {}", uri, describeCurrentException().logLine());
  }
  co_return opened;
}

// Opens uri in mode only when the platform can open it; otherwise nothing happens.
Task<void> openIfPossible(std::string uri, LaunchMode mode) {
  auto launcher = platformService<UrlLauncher>();
  if (!launcher) co_return;
  Task<bool> asking = launcher->canLaunch(uri);
  const bool can = co_await asking;
  kAboutPageLog.debug("{}: can open {}", uri, can);
  if (!can) co_return;
  Task<bool> opening = openIn(uri, mode);
  // The result is dropped on purpose of this route: a refused or failed opening leaves only log
  // lines, where _launch would show an alert.
  co_await opening;
}

// The current language's prefix of the site's paths.
std::string sitePrefix(BuildContext& context) {
  // The language code is made canonical before the lookup, and the result is placed directly
  // between the site's address and a path such as "/privacy-policy".
  return websiteLocalePrefix(canonicalLanguageCode(localeOf(context).locale));
}

// The value is only the text shown on the card; the address that opens is held by onPressed, so
// the two must be kept in step by the caller.
Widget websiteLink(Key key, const std::string& label, const std::string& value, Color accent,
                   std::function<void()> onPressed) {
  Widget badge =
      IconMark(36, {.color = accent.withAlpha(0.1), .radius = BorderRadius::circular(10)},
               Icon(Icons::public_, {.size = 20, .color = accent}));
  // Both lines are limited to one row, and the column sits in an Expanded below, so a long domain
  // is cut with an ellipsis instead of pushing the trailing icon out.
  Widget texts =
      Column({Text(label, {.style = {.size = 11.5, .color = app_colors::muted}, .maxLines = 1}),
              Text(value, {.style = {.size = 15.0, .color = Colors::white},
                           .maxLines = 1,
                           .overflow = TextOverflow::ellipsis})},
             {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min});
  return Pressable(
      {.key = std::move(key),
       .onPressed = std::move(onPressed),
       .focusRadius = 14,
       .child =
           Container({.width = kContentWidth,
                      .padding = EdgeInsets::symmetric(12, 10),
                      .decoration = BoxDecoration{.border = {1, accent.withAlpha(0.5)},
                                                  .radius = BorderRadius::circular(14)},
                      .child = Row({badge, SizedBox(12, 0), Expanded(texts),
                                    Icon(app_icons::openInNew, {.size = 18, .color = accent})})})});
}

Widget iconLink(Key key, const char* asset, double size, std::string label,
                std::function<void()> onPressed) {
  // The focus corner follows the picture's size: 48 gives a radius of 12, 36 gives 9. The label
  // matters because the picture has no text beside it.
  return Pressable({.key = std::move(key),
                    .onPressed = std::move(onPressed),
                    .focusRadius = size / 4,
                    .label = std::move(label),
                    .child = Image({.asset = aboutAsset(asset), .width = size, .height = size})});
}

}  // namespace

std::string aboutVersionLine(const std::optional<std::string>& version) {
  // A missing version is treated like an empty one. If only blanks remain after trimming, the line
  // is the translated word alone, without a trailing space.
  const std::string label = trimAscii(updateVersionLabel(version.value_or("")), kLineBlanks);
  return label.empty() ? tr("version") : tr("version") + " " + label;
}

std::string aboutSupportMailto(const std::string& address) {
  // The translated texts are encoded because a space, "&" or "?" in them would otherwise break the
  // query; the comma is joined to the greeting first and encoded with it. The address goes in as
  // it is, so it must already fit a mailto link.
  return "mailto:" + address + "?subject=" + encodeUriSegment(tr("support")) +
         "&body=" + encodeUriSegment(tr("hello") + ",");
}

// Tries the modes in a fixed order and stops at the first success. The address is taken by value
// because the coroutine outlives the tap callback that started it.
Task<void> AboutPage::_launch(std::string uri) {
  std::optional<std::string> failure;
  try {
    auto launcher = platformService<UrlLauncher>();
    // GLib returns a newly allocated scheme, or null when the text has none: "mailto:a" gives
    // "mailto", a bare "a" gives null. Only its presence matters, so it is freed at once, before
    // any suspension.
    gchar* scheme = g_uri_parse_scheme(uri.c_str());
    const bool parsed = scheme != nullptr;
    g_free(scheme);
    bool can = false;
    // A null launcher or a missing scheme leaves can false, so both end in the same alert as an
    // address the platform refuses.
    if (parsed && launcher) {
      Task<bool> asking = launcher->canLaunch(uri);
      can = co_await asking;
    }
    kAboutPageLog.debug("{}: can open {}", uri, can);
    if (!can) {
      showLaunchAlert(cannotHandleText(uri));
      co_return;
    }
    Task<bool> external = openIn(uri, LaunchMode::externalApplication);
    bool opened = co_await external;
    kAboutPageLog.debug("{}: external application {}", uri, opened);
    // openIn turns an exception into false, so a mode that throws also leads here. If this second
    // try succeeds, the hold and the web view are skipped.
    if (!opened) {
      Task<bool> platform = openIn(uri, LaunchMode::platformDefault);
      opened = co_await platform;
      kAboutPageLog.debug("{}: platform default {}", uri, opened);
    }
    if (!opened) {
      // The hold is awaited only ahead of the in-app web view; the two earlier modes start without
      // it. Moving it up would delay links that other applications can open.
      Task<void> holding = ReconnectHold::gate(uri);
      co_await holding;
      Task<bool> webView = openIn(uri, LaunchMode::inAppWebView);
      opened = co_await webView;
      kAboutPageLog.debug("{}: web view {}", uri, opened);
    }
    if (opened) {
      kAboutPageLog.debug("{}: opened", uri);
      co_return;
    }
    failure = allModesFailedText(uri);
  } catch (...) {
    // Cancellation leaves the coroutine here, so a cancelled launch shows no alert.
    rethrowIfCancelled();
    kAboutPageLog.warn("{}: {}", uri, describeCurrentException().logLine());
    // openIn keeps its own exceptions, so a reason shown here comes from the other steps, such as
    // canLaunch or the reconnect hold.
    failure = failedLine(uri) + "\n\n" +
              tr("url_launch_reason", {{"reason", describeCurrentException().message()}});
  }
  if (failure) showLaunchAlert(*failure);
}

Widget AboutPage::build(BuildContext& context) const {
  const EndpointConfig& config = EndpointConfig::current();
  // Supplies the names printed on the two website cards, while the addresses they open are put
  // together below from config.site and the language prefix.
  const SiteDomains domains = config.siteDomains();
  const std::string prefix = sitePrefix(context);
  const std::string site = config.site.main + prefix;
  const std::string mirror = config.site.mirror + prefix;
  const std::string privacy = SiteEndpoint::url(prefix + "/privacy-policy");
  const std::string terms = SiteEndpoint::url(prefix + "/terms-of-use");
  const ContactLinks contacts = config.contacts;
  // The returned callback captures the address by value and nothing else. It runs long after build
  // has returned, so a reference to a local here would dangle.
  const auto launch = [](std::string uri) {
    return [uri] { spawn(AboutPage::_launch(uri), "about link"); };
  };
  const auto openIfAllowed = [](std::string uri, LaunchMode mode) {
    return [uri, mode] { spawn(openIfPossible(uri, mode), "about link"); };
  };
  Widget heading = Row(
      {Image({.key = Key("about-logo"),
              .asset = appAsset(kAboutLogoAsset),
              .width = 52,
              .height = 52,
              .semanticLabel = tr("quelvo_vpn")}),
       SizedBox(12, 0),
       Flexible(Column(
           {Text(tr("quelvo_vpn"),
                 {.style = {.size = 22.0, .weight = FontWeight::bold, .color = Colors::white}}),
            Text(aboutVersionLine(ClientIdentity::version()),
                 {.key = Key("about-version"),
                  .style = {.size = 13.0, .color = app_colors::muted}})},
           {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min}))},
      {.mainAxisAlignment = MainAxisAlignment::center, .mainAxisSize = MainAxisSize::min});
  auto document = [](const char* key, const std::string& label, std::function<void()> onPressed) {
    return TextByIconButton({.key = Key(key),
                             .text = label,
                             .onPressed = std::move(onPressed),
                             .borderColor = Color::argb(0xFF1F2C47),
                             .width = kContentWidth,
                             .iconAsset = aboutAsset("doc.png")});
  };
  // The name is a translation key, passed through tr when the row is built, not text to show.
  struct Social {
    const char* key;
    const char* asset;
    const char* name;
  };
  // The order is a contract with contacts.profiles: entries are paired by index alone, so moving
  // one here without moving its address puts the wrong icon on a link.
  const std::vector<Social> socials = {
      {"about-social-telegram", "tg.png", "about_social_telegram"},
      {"about-social-instagram", "ig.png", "about_social_instagram"},
      {"about-social-facebook", "fb.png", "about_social_facebook"},
      {"about-social-x", "x.png", "about_social_x"},
      {"about-social-linkedin", "in.png", "about_social_linkedin"}};
  Widgets socialRow;
  // Stops at the shorter list. With three configured profiles only the first three icons appear,
  // and addresses beyond the fifth are ignored.
  for (size_t i = 0; i < socials.size() && i < contacts.profiles.size(); ++i) {
    socialRow.push_back(iconLink(Key(socials[i].key), socials[i].asset, 36, tr(socials[i].name),
                                 launch(contacts.profiles[i])));
  }
  // The App Store help entry has nothing to show on this desktop.
  Widget content = Column(
      {heading,
       Text(tr("designed_to_make_your_online_experience_safer_faster_and_more_private"),
            {.style = {.size = 14.0, .color = app_colors::muted}, .align = TextAlign::center}),
       websiteLink(Key("about-official-website"), tr("about_official_website"), domains.main,
                   app_colors::brand, launch(site)),
       websiteLink(Key("about-mirror-website"), tr("about_mirror_website"), domains.mirror,
                   signal_colors::activeGreen, launch(mirror)),
       document("about-privacy-policy", tr("privacy_policy"),
                openIfAllowed(privacy, LaunchMode::externalApplication)),
       document("about-terms-of-use", tr("terms_of_use"),
                openIfAllowed(terms, LaunchMode::externalApplication)),
       TrustpilotReviewCard({.title = tr("about_trustpilot_title"),
                             .description = tr("about_trustpilot_description"),
                             .action = tr("about_trustpilot_action"),
                             .unavailable = tr("about_trustpilot_unavailable")}),
       Text(tr("contact_us"),
            {.style = {.size = 16.0, .weight = FontWeight::bold, .color = Colors::white}}),
       Row({iconLink(Key("about-support-telegram"), "bot.png", 48, tr("about_support_telegram"),
                     openIfAllowed(contacts.supportBot, LaunchMode::externalApplication)),
            iconLink(Key("about-support-email"), "mail.png", 48, tr("about_support_email"),
                     openIfAllowed(aboutSupportMailto(contacts.supportEmail),
                                   LaunchMode::platformDefault))},
           {.mainAxisAlignment = MainAxisAlignment::center, .spacing = 16}),
       Row(socialRow, {.mainAxisAlignment = MainAxisAlignment::center, .spacing = 12}),
       Column({Text(tr("about_rights_notice"),
                    {.style = {.size = 11.0, .color = app_colors::muted.withAlpha(0.7)},
                     .align = TextAlign::center}),
               Text(tr("all_rights_reserved"),
                    {.style = {.size = 11.0, .color = app_colors::muted.withAlpha(0.7)},
                     .align = TextAlign::center})},
              {.mainAxisSize = MainAxisSize::min, .spacing = 2})},
      {.crossAxisAlignment = CrossAxisAlignment::center,
       .mainAxisSize = MainAxisSize::min,
       .spacing = 16});
  BuildContext* at = &context;
  // The title bar stays in place, because only the Expanded part below it scrolls; inside, the
  // content is centred at the top and held to the common width.
  Widget body = Column(
      {BackTitleBar(*at, tr("about"), Key("about-back")),
       Expanded(ScrollView({.padding = EdgeInsets::symmetric(16, 20),
                            .child = Align({.alignment = Alignment::topCenter(),
                                            .child = ConstrainedBox({.maxWidth = kContentWidth,
                                                                     .child = content})})}))},
      {.crossAxisAlignment = CrossAxisAlignment::stretch});
  return PrimaryBackground(SnackBarHost(body), BgType::simple, Key("about-page"));
}

Widget MakeAboutPage() { return make<AboutPage>(); }

}  // namespace quelvo
