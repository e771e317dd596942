/*
 * Draws the page that lists a VPN service's protocols with the files available for each. The
 * protocols to show are picked and sorted from the service, and each becomes a card with its
 * status, its files and, where files are announced but not yet fetched, a button to load them.
 * Fetched protocols are kept in the page's state by identifier and take the place of the service's
 * own entries on the next build. A separate load of the protocol catalogue decides which protocols
 * are listed as needing a reinstall. Only one file load runs at a time.
 */
#include "pages/settings/protocol_config_files_page.h"

#include <algorithm>
#include <map>
#include <set>

#include "localization/translations.h"
#include "models/vpn_protocol_catalog.h"
#include "pages/settings/ip_family_section.h"
#include "services/config_import_text.h"
#include "services/my_api/my_api.h"
#include "services/my_api/service_api.h"
#include "services/my_api/service_configuration_api.h"
#include "services/my_vpn/protocols/protocol_status.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/telemetry/app_action_events.h"
#include "utils/my_navigator.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/back_title_bar.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/controls.h"
#include "widgets/others/primary_background.h"
#include "widgets/root_view.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/settings/settings_column_card.h"
#include "widgets/settings/settings_tiles.h"
#include "widgets/snack_bar.h"
#include "widgets/snack_notice.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

class ProtocolConfigsPageState;

class ProtocolConfigsPage : public StatefulOf<ProtocolConfigsPage, ProtocolConfigsPageState> {
 public:
  explicit ProtocolConfigsPage(ProtocolConfigsPageArgs args) : args(std::move(args)) {}
  ProtocolConfigsPageArgs args;
  std::string typeName() const override { return "ProtocolConfigsPage"; }
};

using T = VPNProtocolType;
using F = VPNProtocolFactory;

constexpr double kProtocolConfigFilesPageContentTop = 80;
constexpr double kReinstallOpacity = 0.55;
constexpr Color kProtocolConfigFilesPageAmber = Color::argb(0xFFF2A93B);
constexpr Color kLavender = Color::argb(0xFFB9A7F5);

// Changes only the letters a to z and leaves every other byte alone, so multi-byte UTF-8
// characters survive. Taking each byte as unsigned keeps bytes above 127 from turning negative.
std::string upperAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  });
  return text;
}

// Maps the kind of an artifact to the text key of its label. Several kinds share one label, and a
// kind not named here is called a configuration, so a new kind still gets a usable name.
const char* fileLabelKey(const std::string& kind) {
  if (kind == "client_png") return "protocol_file_qr";
  if (kind == "client_url_txt" || kind == "client_key_txt" || kind == "return_txt")
    return "protocol_file_link";
  if (kind == "credentials_json") return "protocol_file_credentials";
  if (kind == "ca_certificate" || kind == "ca_cert" || kind == "ca_crt")
    return "protocol_file_certificate";
  if (kind == "mobileconfig" || kind == "client_mobileconfig") return "protocol_file_mobileconfig";
  return "protocol_file_config";
}

// The part of the sanitized name after its last ".", in upper case (the whole name without one).
std::string fileType(const std::string& fileName) {
  // If the sanitized name is "client.tar.gz" the result is "GZ", and "client" gives "CLIENT". A
  // name that ends in a dot gives an empty string, as nothing follows the dot.
  const std::string name = ProtocolArtifact::sanitizedFileName(fileName);
  const auto dot = name.rfind('.');
  return upperAscii(dot == std::string::npos ? name : name.substr(dot + 1));
}

Widget card(Key key, Widgets children) {
  return SettingsColumnCard({.key = std::move(key), .children = std::move(children)});
}

Widget header(IconData icon, std::string label, Color iconColor = kSettingsAccentColor) {
  return Row({Icon(icon, {.size = 20, .color = iconColor}), SizedBox(10, 0),
              Expanded(Text(std::move(label), {.style = {.size = 16,
                                                         .weight = FontWeight::semiBold,
                                                         .color = Colors::white}}))});
}

Widget muted(std::string text, Color color = app_colors::muted, Key key = {}) {
  return Text(std::move(text),
              {.key = std::move(key), .style = {.size = 13, .color = color, .height = 1.3}});
}

class ProtocolConfigsPageState : public State<ProtocolConfigsPage> {
 public:
  // The service is taken from the arguments once, before the first build. The catalogue load runs
  // beside it, so the page can be drawn without waiting for the answer.
  void initState() override {
    service_ = widget().args.service;
    spawn(_loadCatalog(), "protocol catalogue");
  }

  Widget build(BuildContext& context) override {
    BuildContext* at = &context;
    Widget bar = BackTitleBar(*at, tr("protocol_config_files"), Key("protocol-files-back"));
    Widget body =
        ScrollView({.key = Key("protocol-files-scroll"),
                    .padding = EdgeInsets{.left = 16,
                                          .top = mediaOf(context).padding.top +
                                                 kProtocolConfigFilesPageContentTop,
                                          .right = 16,
                                          .bottom = 28},
                    .child = Column(_children(), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min})});
    return PrimaryBackground(BarOverBody(body, bar), BgType::simple, Key("protocol-files-page"));
  }

 private:
  // Puts the page together from top to bottom. service_ is dereferenced at once, so the page needs
  // a non-null service.
  Widgets _children() {
    const ActiveService& s = *service_;
    const bool shared = s.isSharedVpn();
    Widgets out;
    // Puts the gap in front of every item except the first, so the column has no stray space at
    // either end, whichever cards turn up.
    auto add = [&out](Widget w) {
      if (!out.empty()) out.push_back(SizedBox(0, 12));
      out.push_back(std::move(w));
    };
    add(muted(tr(shared ? "shared_vpn_config_description" : "protocol_files_description"),
              app_colors::muted, Key("protocol-files-description")));
    // The section works on the service by its id, so a service without one does not get it; shared
    // services do not get it either.
    if (!s.id.empty() && !shared) {
      add(MakeIpFamilySection({.serviceId = s.id, .initialIpv6 = s.ipv6Enabled}));
    }
    if (shared) {
      add(card(Key("shared-kestrix-device-info"),
               {header(Icons::vpnKey, "QuelvoVPN KESTRIX"), SizedBox(0, 8),
                muted(tr("shared_vpn_device_profile"))}));
    }
    const std::vector<ServiceProtocol> protocols = serviceProtocolsWithFiles(s);
    // With nothing to list, the page says that the files are being prepared. A shared service does
    // not get this line, as its device card above already stands in that place.
    if (protocols.empty() && !shared) {
      add(Center(muted(tr("protocol_files_preparing"), app_colors::muted,
                       Key("protocol-files-preparing"))));
    }
    for (const ServiceProtocol& p : protocols) {
      // _card returns an empty widget when the protocol's type is unknown. Testing it before add
      // avoids a gap around nothing.
      if (Widget w = _card(p)) add(std::move(w));
    }
    // catalogIds_ is empty until the catalogue has arrived, and stays so if that load fails. These
    // cards are worked out again on the build that follows the answer.
    for (T type : reinstallRequiredProtocols(s, catalogIds_)) add(_reinstallCard(type));
    return out;
  }

  // Works with two versions of the protocol: p as the service lists it, and r, which is the
  // fetched one if there is one under the same identifier. The type, status and files come from r,
  // while the load button is decided by p.
  Widget _card(const ServiceProtocol& p) {
    const std::string id = p.identifier();
    const auto loaded = loadedProtocols_.find(id);
    const ServiceProtocol& r = loaded != loadedProtocols_.end() ? loaded->second : p;
    const std::optional<T> type = F::typeFromServiceProtocol(r);
    if (!type) return Widget();
    Widgets column{header(app_icons::folder, std::string(displayLabel(*type))), SizedBox(0, 6)};
    const bool ready = serviceProtocolStatus(*service_, *type, r) == ServiceProtocolStatus::ready;
    column.push_back(muted(tr(ready ? "protocol_connect_in_app" : "protocol_external_client"),
                           ready ? kSettingsGreen : app_colors::muted));
    // The warning is tied to the type alone, so it appears for these two protocols whether or not
    // their files have been loaded.
    if (*type == T::wireguard || *type == T::openvpn) {
      column.push_back(SizedBox(0, 10));
      column.push_back(Container(
          {.key = Key("protocol-ru-router-warning-" + id),
           .padding = EdgeInsets::all(10),
           .decoration = BoxDecoration{.color = Color::argb(0x26F2A93B),
                                       .border = {1, Color::argb(0x66F2A93B)},
                                       .radius = BorderRadius::circular(10)},
           .child = Row({Icon(Icons::warning, {.size = 18, .color = kProtocolConfigFilesPageAmber}),
                         SizedBox(8, 0),
                         Expanded(muted(tr("protocol_ru_isp_block_warning"),
                                        kProtocolConfigFilesPageAmber))})}));
    }
    // Offered when the service announces files by kind and nothing has been fetched under this
    // identifier. Once _loadFiles has stored an entry the button goes away and the files below
    // take over, even if that entry turns out to hold none.
    if (!p.artefactKinds.empty() && loaded == loadedProtocols_.end()) {
      column.push_back(SizedBox(0, 8));
      const bool loadingThis = loadingProtocolId_ == id;
      std::function<void()> onPressed;
      // While any load runs, the buttons on all cards are left without an action, but only the one
      // whose protocol is loading shows the spinner. The handler keeps its own copy of the
      // protocol, because p refers to a list that is gone after the build.
      if (!loadingProtocolId_) onPressed = [this, p] { spawn(_loadFiles(p), "protocol files"); };
      column.push_back(
          TextButton({.key = Key("load-files-" + id),
                      .label = tr("protocol_show_files"),
                      .icon = app_icons::folder,
                      .child = loadingThis ? Spinner({.key = Key("load-files-" + id + "-loading"),
                                                      .thickness = 2,
                                                      .size = 18})
                                           : Widget(),
                      .onPressed = std::move(onPressed)}));
    }
    // Only artifacts the factory considers exportable for this type are listed. The widget keys
    // combine the protocol's identifier and the artifact's kind, so two artifacts of one kind in a
    // protocol would share a key.
    for (const ProtocolArtifact& a : F::exportableArtifactsForProtocol(r, *type)) {
      column.push_back(SizedBox(0, 10));
      const std::string fileLabel = tr(fileLabelKey(a.kind));
      Widgets file{
          Row({Icon(app_icons::file, {.size = 20, .color = app_colors::muted}), SizedBox(10, 0),
               Expanded(Column({Text(fileLabel, {.style = {.size = 14, .color = Colors::white}}),
                                muted(fileType(a.fileName))},
                               {.crossAxisAlignment = CrossAxisAlignment::start,
                                .mainAxisSize = MainAxisSize::min})),
               // Nothing is saved on this desktop: the icon only says what the file is for.
               IconButton({.key = Key("download-" + id + "-" + a.kind),
                           .icon = app_icons::download,
                           .tooltip = tr("download_artifacts"),
                           .foreground = app_colors::muted})},
              {.key = Key("protocol-file-" + id + "-" + a.kind)})};
      // The hint and copy button are added only for artifacts that yield a text; others, such as
      // those with nothing to paste, show just their name and type.
      if (auto text = configImportText(a)) {
        file.push_back(SizedBox(0, 6));
        file.push_back(
            MakeConfigImportActions(std::move(*text), Key("config-import-" + id + "-" + a.kind)));
      }
      // One group per file, so that its "Copy" says which file it copies.
      column.push_back(Semantics(
          {.role = SemanticsRole::group,
           .label = fileLabel,
           .child = Column(std::move(file), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min})}));
    }
    // One group per protocol: its buttons say which protocol's files they show.
    return Semantics({.role = SemanticsRole::group,
                      .label = std::string(displayLabel(*type)),
                      .child = card(Key("protocol-files-" + id), std::move(column))});
  }

  // A dimmed card without buttons. The key sits on the Opacity around it and the card inside has
  // an empty one, so a search by key finds the outer widget.
  Widget _reinstallCard(T type) {
    return Opacity(
        kReinstallOpacity,
        card(Key(), {header(Icons::lock, std::string(displayLabel(type)), app_colors::muted),
                     SizedBox(0, 6), muted(tr("protocol_status_reinstall_required"), kLavender)}),
        Key("protocol-reinstall-" + std::string(wireName(type))));
  }

  Task<void> _loadCatalog() {
    const Alive alive = this->alive();
    const auto& catalogLoader = widget().args.catalog;
    // A loader given in the arguments replaces the call to the service API. Either way the page
    // gets the same result type and handles it alike.
    Task<DataOrFailure<VpnProtocolCatalog>> asking =
        catalogLoader ? catalogLoader() : ServiceApi::getProtocolCatalog();
    const DataOrFailure<VpnProtocolCatalog> catalog = co_await asking;
    // A failed load is passed over without a notice: the page simply goes on without reinstall
    // cards.
    if (!alive || !catalog.isSuccess()) co_return;
    // A successful answer can still carry no catalogue. It is then treated as an empty list, so
    // the ids are set from that and not left undefined.
    const std::vector<VpnProtocolDefinition> canonical = catalog.value()
                                                             ? catalog.value()->canonicalProtocols()
                                                             : std::vector<VpnProtocolDefinition>();
    setState([&] { catalogIds_ = catalogAvailableIds(canonical); });
  }

  // Fetches the service again for one protocol, through the loader from the arguments if there is
  // one. The API call asks for QR images as well, which the loader would have to supply itself.
  Task<DataOrFailure<ActiveServicePtr>> _load(const std::string& identifier) {
    if (const auto& loader = widget().args.loader) return loader(service_, identifier);
    ServiceConfigurationArgs args;
    args.includeQr = true;
    return ServiceConfigurationApi::getServiceConfiguration(service_, identifier, std::move(args));
  }

  // The protocol is taken by value, since the coroutine outlives the handler that started it. The
  // load marks itself as running, waits, stores what came back and reports a failure.
  Task<void> _loadFiles(ServiceProtocol p) {
    // The buttons lose their action only at the next build, so a second tap before that can still
    // arrive here. This test turns it away.
    if (loadingProtocolId_) co_return;
    const std::string id = p.identifier();
    const Alive alive = this->alive();
    setState([&] { loadingProtocolId_ = id; });
    // Read before the wait and compared after it. If the account changes in between, the two
    // numbers differ and the answer is not stored.
    const int64_t revision = MyAPI::accountRevision().value();
    Task<DataOrFailure<ActiveServicePtr>> loading = _load(id);
    const DataOrFailure<ActiveServicePtr> result = co_await loading;
    const bool ok = result.isSuccess();
    AppActionEvents::send("config_files_requested",
                          {{"service_id", service_->id}, {"protocol", id}, {"ok", ok}});
    // An answer for another account, or for a page that is gone, changes nothing.
    if (!alive || !mounted() || MyAPI::accountRevision().value() != revision) co_return;
    setState([&] {
      loadingProtocolId_.reset();
      // Two layers are tested: the result may hold no value, and the value may be a null pointer.
      // In either case the spinner is taken down and nothing is stored.
      if (ok && result.value() && *result.value()) {
        // The answer is a whole service and may list several protocols, so all of them are stored.
        // An entry already there under the same identifier is replaced by the newer one.
        for (const ServiceProtocol& loaded : (*result.value())->protocols)
          loadedProtocols_[loaded.identifier()] = loaded;
      }
    });
    // The notice comes after the state has been reset, so the load button is usable again and the
    // user can retry. It shows the message from the result, or a general text when there is none.
    if (ok) co_return;
    SnackBarHostState* bars = nearestSnackBars(context());
    if (bars == nullptr) co_return;
    const std::string message =
        result.message() ? result.message()->display() : tr("unexpected_error");
    showSnackNotice(*bars, Key("protocol-files-load-failed"), "operation_failed", "error", message);
  }

  ActiveServicePtr service_;
  // Fetched protocols by identifier; _card prefers these to the service's own list.
  std::map<std::string, ServiceProtocol> loadedProtocols_;
  // The identifier of the protocol being loaded. Being empty means no load is running, so it
  // serves as the lock and also tells which card shows the spinner.
  std::optional<std::string> loadingProtocolId_;
  std::set<std::string> catalogIds_;
};

}  // namespace

// Works in three steps: keep the protocols the service allows, add an older-style WireGuard
// configuration if it is needed, then drop those without a usable type or files and sort the rest
// for display. The service itself is not changed, since the protocols are copied.
std::vector<ServiceProtocol> serviceProtocolsWithFiles(const ActiveService& service) {
  std::vector<ServiceProtocol> kept;
  bool hasWireGuard = false;
  for (const ServiceProtocol& p : service.protocols) {
    if (!service.allowsVpnProtocol(p.identifier())) continue;
    // A protocol of unknown type gives an empty optional, which compares unequal to WireGuard, so
    // no separate test is needed.
    if (F::typeFromServiceProtocol(p) == T::wireguard) hasWireGuard = true;
    kept.push_back(p);
  }
  // A configuration stored directly on the service becomes a WireGuard entry, but only if the tier
  // is not shared, no allowed WireGuard protocol was found and the decoded text is a valid
  // configuration. The decoded text serves for the check alone; the artifact keeps the base64
  // form.
  if (service.vpnTier != "shared" && !hasWireGuard && service.configBase64 &&
      F::isValidWireGuardConfig(F::decodeBase64ToString(*service.configBase64))) {
    ServiceProtocol legacy;
    legacy.name = "wireguard";
    legacy.artefacts = {{"peer1_conf", *service.configBase64}};
    kept.push_back(std::move(legacy));
  }
  std::vector<std::pair<T, ServiceProtocol>> typed;
  for (ServiceProtocol& p : kept) {
    const std::optional<T> type = F::typeFromServiceProtocol(p);
    if (!type || *type == T::quelvoKestrix) continue;
    // A protocol stays if its files are announced by kind or are already present, so one whose
    // files still have to be fetched is listed as well. This test must come before the move below,
    // which empties p.
    if (p.artefactKinds.empty() && F::exportableArtifactsForProtocol(p, *type).empty()) continue;
    typed.emplace_back(*type, std::move(p));
  }
  // The stable sort keeps protocols that compare as equal in the order the service gave them, so
  // the cards do not change places between builds. The types were stored beside the protocols to
  // spare the comparison from working them out again, and are dropped afterwards.
  std::stable_sort(typed.begin(), typed.end(), [](const auto& a, const auto& b) {
    return F::compareProtocolsForDisplay(a.first, b.first) < 0;
  });
  std::vector<ServiceProtocol> out;
  for (auto& [type, p] : typed) out.push_back(std::move(p));
  return out;
}

Widget MakeProtocolConfigsPage(ProtocolConfigsPageArgs args) {
  return make<ProtocolConfigsPage>(std::move(args));
}

}  // namespace quelvo
