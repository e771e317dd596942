#include "widgets/home/sheet/vpn_routes_list.h"

#include <map>

#include "features/business/business_state.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "utils/app_asset.h"
#include "widgets/basic.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/home/report_height.h"
#include "widgets/home/sheet/sheet_style.h"
#include "widgets/home/sheet/vpn_group_header.h"
#include "widgets/home/sheet/vpn_route_labels.h"
#include "widgets/home/sheet/vpn_route_tile.h"
#include "widgets/home/vpn_list_groups.h"
#include "widgets/root_view.h"
#include "widgets/scroll_notifications.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

constexpr auto kSearchReveal = Duration(220);

std::string subscriptionKey(std::string key) {
  if (auto at = key.find("company:"); at != std::string::npos) key.erase(at, 8);
  return "vpn-subscription-" + key;
}

OrganizationLookup vpnRoutesListBusinessLookup() {
  return [](const std::string& id) { return BusinessState::instance().organizationForService(id); };
}

class VpnRoutesListState : public State<VpnRoutesList> {
 public:
  void initState() override {
    focusSub_ = searchFocus_.addListener([this] { _reportSearch(); });
    bind();
  }

  void didUpdateWidget(const VpnRoutesList& old) override {
    if (!(old.o.sheetController == widget().o.sheetController) ||
        !(old.o.scrollController == widget().o.scrollController))
      bind();
    _onSheet();
  }

  void dispose() override {
    focusSub_.reset();
    sheetSub_.reset();
    scrollSub_.reset();
  }

  Widget build(BuildContext& context) override {
    const auto& o = widget().o;
    const auto& data = o.data;
    std::map<std::string, VpnRoute> byId;
    ActiveServiceList listed;
    for (auto& r : data.listRoutes()) {
      listed.push_back(r.service);
      byId.emplace(r.service->id, std::move(r));
    }
    const auto groups = groupServicesForList(listed, vpnRoutesListBusinessLookup());
    const std::string query = vpnRoutesQuery(query_);
    const std::string language = Translations::language();

    Widgets children(o.head.begin(), o.head.end());
    if (data.services.size() >= kRoutesSearchFrom) children.push_back(searchField());
    for (const auto& h : data.listHeader) children.push_back(h);

    bool anyRow = false;
    for (const auto& group : groups) {
      Widgets rows;
      for (const auto& s : group.services) {
        auto it = byId.find(s->id);
        if (it == byId.end()) continue;
        VpnRouteLabels labels(it->second, context);
        if (!query.empty() && labels.haystack().find(query) == std::string::npos) continue;
        const bool selected = data.selectedId && *data.selectedId == s->id;
        if (selected && o.hideSelected) continue;
        const VpnRoute& route = it->second;
        rows.push_back(VpnRouteTile({.labels = std::move(labels),
                                     .selected = selected,
                                     .onTap =
                                         [select = o.onSelect, s] {
                                           if (select) select(s);
                                         },
                                     .onGear =
                                         [settings = data.onSettings, s] {
                                           if (settings) settings(s);
                                         },
                                     .notices = data.noticesFor(route),
                                     .footers = data.footersFor(route)}));
      }
      if (rows.empty()) continue;
      anyRow = true;
      if (groups.size() >= 2 || group.kind == VpnGroupKind::corporate)
        rows.insert(rows.begin(), VpnGroupHeader(group));
      children.push_back(Column(rows, {.key = Key(subscriptionKey(group.key)),
                                       .crossAxisAlignment = CrossAxisAlignment::stretch,
                                       .mainAxisSize = MainAxisSize::min}));
    }
    if (!anyRow && !query.empty())
      children.push_back(Padding(EdgeInsets::symmetric(16, 18),
                                 Text(tr("vpn_sheet_no_results"),
                                      {.key = Key("vpn-sheet-no-results"),
                                       .style = sheetText(Color::argb(sheet_colors::kMeta), 14),
                                       .align = TextAlign::center})));
    children.push_back(Padding(
        EdgeInsets::only(0, 14, 0, 0),
        Center(
            TextByIconButton({.key = Key("vpn-routes-add"),
                              .text = tr("add_new_server"),
                              .onPressed = data.onAddServer,
                              .height = 55,
                              .backgroundColor = Color::argb(0xFF13233F),
                              .borderColor = Color::argb(0xFF2A3D63),
                              .width = 244.0,
                              .iconAsset = appAsset("assets/images/buttons/home/add_dark.png")}))));
    if (!data.listFooter.empty()) {
      children.push_back(SizedBox(0, 16));
      for (const auto& f : data.listFooter) children.push_back(f);
    }
    children.push_back(SizedBox(0, 16));

    if (o.sheetController && children.size() > 1) {
      // The collapsed part stays; the rest hides, keeping its state and its size, while the sheet
      // is down: the reported list height sets the top stop, so a body measured at 0 would keep
      // the sheet from ever opening.
      const size_t keep = 1;
      Widgets body(children.begin() + static_cast<long>(keep), children.end());
      children.resize(keep);
      children.push_back(
          Visibility({.visible = !collapsed_,
                      .maintainSize = true,
                      .child = Column(body, {.key = Key("vpn-list-body"),
                                             .crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min})}));
    }
    Widget column = Column(children, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min});
    return ListViewChildren({ReportHeight(column, data.onListHeight)},
                            {.key = Key("vpn-routes-list"), .controller = o.scrollController});
  }

 private:
  Widget searchField() {
    return SizedBox({.key = searchKey_,
                     .child = Padding(EdgeInsets::symmetric(16, 8),
                                      TextField({.key = Key("vpn-routes-search"),
                                                 .controller = &search_,
                                                 .focusNode = &searchFocus_,
                                                 .hint = tr("vpn_sheet_search"),
                                                 .prefixIcon = Icons::search,
                                                 .onChanged = [this](const std::string& text) {
                                                   setState([&] { query_ = text; });
                                                   _reportSearch();
                                                 }}))});
  }

  void bind() {
    const auto& o = widget().o;
    sheetSub_.reset();
    scrollSub_.reset();
    if (auto* c = o.sheetController.get()) sheetSub_ = c->addListener([this] { _onSheet(); });
    if (auto* s = o.scrollController.get()) scrollSub_ = s->addListener([this] { _onScroll(); });
  }

  void _reportSearch() {
    if (searchFocus_.hasFocus()) {
      addPostFrameCallback([this, alive = alive()] {
        if (!alive || !mounted() || !searchKey_.currentElement()) return;
        spawn(ensureVisible(searchKey_, 0, kSearchReveal));
      });
    }
    const bool active = searchFocus_.hasFocus() || !query_.empty();
    if (active == searchActive_) return;
    searchActive_ = active;
    if (auto fn = widget().o.data.onSearchActive) fn(active);
  }

  void _onSheet() {
    const auto& o = widget().o;
    auto* c = o.sheetController.get();
    if (!c) return;
    const double min = o.minSize.value_or(0);
    const double size = c->attached() ? c->size() : 0;
    const bool collapsed = !c->attached() || size <= min + kCollapsedSlack;
    const bool shrinking = lastSize_ && size < *lastSize_ - 0.0001 && c->attached() &&
                           c->sizeToPixels(size) - c->sizeToPixels(min) <= kShrinkResetPx;
    if (collapsed || shrinking) _resetScroll();
    lastSize_ = size;
    if (collapsed != collapsed_) {
      addPostFrameCallback([this, alive = alive(), collapsed] {
        if (!alive || !mounted() || collapsed_ == collapsed) return;
        setState([&] { collapsed_ = collapsed; });
      });
    }
  }

  void _onScroll() {
    if (collapsed_ && widget().o.sheetController) _resetScroll();
  }

  void _resetScroll() {
    auto* s = widget().o.scrollController.get();
    if (!s || !s->attached() || s->offset() == 0) return;
    RootView* root = mounted() ? &context().root() : nullptr;
    if (!root || !root->buildingFrame()) {
      s->jumpTo(0);
      return;
    }
    addPostFrameCallback([this, alive = alive()] {
      if (!alive || !mounted()) return;
      auto* later = widget().o.scrollController.get();
      if (later && later->attached() && later->offset() != 0) later->jumpTo(0);
    });
  }

  std::string query_;
  TextEditingController search_;
  FocusNode searchFocus_{"VPN search"};
  bool searchActive_ = false;
  bool collapsed_ = true;
  std::optional<double> lastSize_;
  GlobalKey searchKey_{"vpn-routes-search-box"};
  Subscription focusSub_, sheetSub_, scrollSub_;
};

}  // namespace

std::string vpnRoutesQuery(const std::string& text) {
  return searchFolded(trimText(text), Translations::language());
}

std::unique_ptr<StateBase> VpnRoutesList::createState() const {
  return std::make_unique<VpnRoutesListState>();
}

Widget MakeVpnRoutesList(VpnRoutesListOptions options) {
  return std::make_shared<VpnRoutesList>(std::move(options));
}

}  // namespace quelvo
