#include "pages/settings/protocol_ports/protocol_ports_entry.h"

#include "features/protocol_ports/protocol_ports_elements.h"
#include "localization/translations.h"
#include "models/service_location_label.h"
#include "pages/settings/protocol_ports/protocol_ports_page.h"
#include "pages/settings/server_settings_seams.h"
#include "services/my_api/protocol_ports_api.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/buttons/pressable.h"

namespace quelvo {
namespace {

class ProtocolPortsEntryState;

class ProtocolPortsEntry : public StatefulOf<ProtocolPortsEntry, ProtocolPortsEntryState> {
 public:
  ProtocolPortsEntry(ActiveServicePtr service, ProtocolPortsLoader loader)
      : service(std::move(service)), loader(loader) {}
  ActiveServicePtr service;
  ProtocolPortsLoader loader;
  std::string typeName() const override { return "ProtocolPortsEntry"; }
};

// The settings page's reconnect: at most 3 attempts, 2 s apart.
Task<bool> reconnectThroughSettings(std::string serviceId) {
  return serverSettingsSeams().reconnectIfActive(std::move(serviceId));
}

class ProtocolPortsEntryState : public State<ProtocolPortsEntry> {
 public:
  void initState() override { spawn(_load(), "ports entry load"); }

  Widget build(BuildContext&) override {
    Widgets text = {
        Text(tr("ports_title"), {.style = PP::t(15, {.weight = FontWeight::bold})}),
        Text(tr("ports_entry_sub"), {.style = PP::t(12.5, {.color = ports_ui::kSecondary})})};
    if (Widget status = _status()) {
      text.push_back(SizedBox(0, 6));
      text.push_back(std::move(status));
    }
    Widget card = Container(
        {.padding = EdgeInsets::all(16),
         .decoration =
             BoxDecoration{.color = ports_ui::kCardFill,
                           .border = BorderSide{.width = 1, .color = ports_ui::kCardBorder},
                           .radius = BorderRadius::circular(16)},
         .child =
             Row({Icon(app_icons::hub, {.size = 22, .color = ports_ui::kBlue}), SizedBox(12, 0),
                  Expanded(Column(std::move(text), {.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .mainAxisSize = MainAxisSize::min})),
                  Icon(ports_ui::icons::chevron, {.size = 22, .color = ports_ui::kSecondary})})});
    return Pressable({.key = Key("open-protocol-ports"),
                      .onPressed = [this] { spawn(_open(), "ports open"); },
                      .focusRadius = 16,
                      .label = tr("ports_title"),
                      .child = std::move(card)});
  }

 private:
  Widget _status() const {
    if (!state_) return Widget();
    IconData icon = ports_ui::icons::check;
    Color color = Color::argb(0xFF4CD787);
    std::string text = tr("ports_entry_default");
    int custom = 0;
    for (const auto& p : state_->plan.protocols) custom += p.offered && p.isCustom();
    if (state_->applying) {
      icon = app_icons::sync;
      color = Color::argb(0xFFFFC56B);
      text = tr("ports_entry_applying");
    } else if (custom > 0) {
      icon = app_icons::tune;
      color = Color::argb(0xFF8FA9FF);
      text = tr("ports_entry_custom", {{"n", std::to_string(custom)}});
    }
    return Row(
        {Icon(icon, {.size = 14, .color = color}), SizedBox(6, 0),
         Flexible(
             Text(text, {.key = Key("ports-entry-status"),
                         .style = PP::t(12.5, {.color = color, .weight = FontWeight::semiBold})}))},
        {.mainAxisSize = MainAxisSize::min});
  }

  std::string _location() const {
    const ActiveService& s = *widget().service;
    std::string out = serviceLocationLabel(s, Translations::language()).name;
    if (s.ipv4 && !s.ipv4->empty()) out += " · " + *s.ipv4;
    return out;
  }

  Task<void> _load() {
    const Alive alive = this->alive();
    const ProtocolPortsLoader loader = widget().loader;
    Task<DataOrFailure<ProtocolPortsState>> loading = loader(widget().service->id);
    const DataOrFailure<ProtocolPortsState> result = co_await loading;
    if (!alive || !result.isSuccess() || !result.value()) co_return;
    setState([&] { state_ = *result.value(); });
  }

  Task<void> _open() {
    const Alive alive = this->alive();
    ProtocolPortsOps ops = ProtocolPortsOps::real();
    ops.reconnect = reconnectThroughSettings;
    const ProtocolPortsPageArgs args{
        .serviceId = widget().service->id, .subtitle = _location(), .ops = ops};
    Task<std::any> pushing = pages().open(context(), kProtocolPortsRoute, args);
    co_await pushing;
    if (!alive) co_return;
    Task<void> reloading = _load();
    co_await reloading;
  }

  std::optional<ProtocolPortsState> state_;
};

}  // namespace

Widget MakeProtocolPortsEntry(ActiveServicePtr service) {
  return make<ProtocolPortsEntry>(std::move(service), ProtocolPortsApi::getProtocolPorts);
}

void installProtocolPortsSeams() {
  serverSettingsSeams().protocolPortsEntry.install(
      [](ActiveServicePtr service) { return MakeProtocolPortsEntry(std::move(service)); });
}

}  // namespace quelvo
