/*
 * Builds the scrolling list of the location sheet and keeps it in step with the sheet that carries
 * it. Each build gathers the routes, groups and filters them, and stores the outcome in a shared
 * Rows object, from which the ListView builds single rows later, during layout. Listeners on the
 * sheet and scroll controllers keep a collapsed list at its top and hide what lies below the first
 * item. The search text narrows the rows, and changes between searching and not searching are
 * reported to the owner.
 */
#include "widgets/home/sheet/vpn_routes_list.h"

#include <map>

#include "localization/translations.h"
#include "models/lenient_text.h"
#include "utils/app_asset.h"
#include "widgets/basic.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/home/sheet/sheet_style.h"
#include "widgets/home/sheet/vpn_group_header.h"
#include "widgets/home/sheet/vpn_list_business.h"
#include "widgets/home/sheet/vpn_route_labels.h"
#include "widgets/home/sheet/vpn_route_tile.h"
#include "widgets/home/vpn_list_groups.h"
#include "widgets/root_view.h"
#include "widgets/scroll_notifications.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

constexpr auto kSearchReveal = Duration(220);

// Removes the first "company:", 8 characters, wherever it stands: "company:42" becomes
// "vpn-subscription-42", and a key without it just gets the prefix.
std::string subscriptionKey(std::string key) {
  if (auto at = key.find("company:"); at != std::string::npos) key.erase(at, 8);
  return "vpn-subscription-" + key;
}

// Beyond the viewport on each side: a short account's list is built whole, so its height is
// measured rather than estimated.
constexpr double kRoutesCacheExtent = 1200;

// One entry of the list: a ready widget, a group's header or a service's row.
struct Item {
  // Shown as it is when neither group nor route is set; Rows::build tests group first, then route.
  Widget widget;
  std::optional<size_t> group;
  // Points into Rows::byId. Nodes of a std::map stay where they are as it grows, so the pointer
  // holds for as long as that Rows object lives.
  const VpnRoute* route = nullptr;
  bool selected = false;
  std::string key;  // of its wrapper in the list
};

// What a build of the list shows, kept as data for the rows built later, during layout.
struct Rows {
  std::map<std::string, VpnRoute> byId;
  std::vector<VpnListGroup> groups;
  std::vector<Item> items;
  // Index of the first hidden item. Item 0 shows whatever this says.
  size_t hideFrom = 0;
  VpnSheetData data;
  std::function<void(const ActiveServicePtr&)> onSelect;

  Widget build(BuildContext& context, int index) const {
    const Item& item = items[static_cast<size_t>(index)];
    Widget w = item.widget;
    if (item.group) {
      w = VpnGroupHeader(groups[*item.group]);
    } else if (item.route) {
      const ActiveServicePtr s = item.route->service;
      w = VpnRouteTile({.labels = VpnRouteLabels(*item.route, context),
                        .selected = item.selected,
                        .onTap =
                            [select = onSelect, s] {
                              // The closures hold copies of the callback and the service pointer,
                              // so a press does not depend on this Rows object, which the next
                              // build of the list replaces.
                              if (select) select(s);
                            },
                        .onGear =
                            [settings = data.onSettings, s] {
                              if (settings) settings(s);
                            },
                        .notices = data.noticesFor(*item.route),
                        .footers = data.footersFor(*item.route)});
    }
    // A hidden row still takes up its room. With hideFrom at 1, item 0 shows and the others are
    // laid out unseen, which leaves the list's measured height unchanged.
    return Visibility({.key = Key(item.key),
                       .visible = index == 0 || static_cast<size_t>(index) < hideFrom,
                       .maintainSize = true,
                       .child = w});
  }
};

class VpnRoutesListState : public State<VpnRoutesList> {
 public:
  void initState() override {
    focusSub_ = searchFocus_.addListener([this] { _reportSearch(); });
    bind();
  }

  // New controllers need new listeners. The sheet is looked at again in either case, because a
  // changed minSize alone can turn an open list into a collapsed one.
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
    // Held by shared pointer and not copied: the items point into this object's map, and a copy's
    // items would still point into the first one.
    auto rows = std::make_shared<Rows>();
    ActiveServiceList listed;
    for (auto& r : data.listRoutes()) {
      // The service is taken before the route is moved into the map on the next line. For a
      // repeated id the map keeps the first route.
      listed.push_back(r.service);
      rows->byId.emplace(r.service->id, std::move(r));
    }
    rows->groups = groupServicesForList(listed, businessOrganizationLookup());
    const std::string query = vpnRoutesQuery(query_);

    // The list holds its rows as data; only those in view and a margin are built and laid out.
    std::vector<Item>& items = rows->items;
    for (const auto& h : o.head) items.push_back({.widget = h, .key = "head"});
    if (data.services.size() >= kRoutesSearchFrom)
      items.push_back({.widget = searchField(), .key = "search"});
    for (const auto& h : data.listHeader) items.push_back({.widget = h, .key = "header"});
    bool anyRow = false;
    for (size_t g = 0; g < rows->groups.size(); ++g) {
      const auto& group = rows->groups[g];
      const size_t before = items.size();
      // A lone group needs no header unless it is corporate.
      if (rows->groups.size() >= 2 || group.kind == VpnGroupKind::corporate)
        items.push_back({.group = g, .key = subscriptionKey(group.key)});
      // Counted after the header, so an unchanged size at the end of the loop means the group
      // added no rows.
      const size_t headerItems = items.size();
      for (const auto& svc : group.services) {
        auto it = rows->byId.find(svc->id);
        if (it == rows->byId.end()) continue;
        if (!query.empty() &&
            VpnRouteLabels(it->second, context).haystack().find(query) == std::string::npos)
          continue;
        const bool selected = data.selectedId && *data.selectedId == svc->id;
        if (selected && o.hideSelected) continue;
        items.push_back(
            {.route = &it->second, .selected = selected, .key = "vpn-list-row-" + svc->id});
      }
      if (items.size() == headerItems) {
        items.resize(before);  // a group none of whose rows shows has no header either
        continue;
      }
      anyRow = true;
    }
    // Without a query an empty list says nothing here; the line answers a search alone.
    if (!anyRow && !query.empty())
      items.push_back(
          {.widget = Padding(EdgeInsets::symmetric(16, 18),
                             Text(tr("vpn_sheet_no_results"),
                                  {.key = Key("vpn-sheet-no-results"),
                                   .style = sheetText(Color::argb(sheet_colors::kMeta), 14),
                                   .align = TextAlign::center})),
           .key = "no-results"});
    items.push_back(
        {.widget = Padding(EdgeInsets::only(0, 14, 0, 0),
                           Center(AddServerButton(Key("vpn-routes-add"), data.onAddServer, 55))),
         .key = "add"});
    if (!data.listFooter.empty()) {
      items.push_back({.widget = SizedBox(0, 16), .key = "footer-gap"});
      for (const auto& f : data.listFooter) items.push_back({.widget = f, .key = "footer"});
    }
    items.push_back({.widget = SizedBox(0, 16), .key = "end"});
    // Widgets handed in may share a name such as "footer", so their position makes the key unique:
    // the first item becomes "vpn-list-head-0", a search field after it "vpn-list-body-search-1".
    // Rows and group headers keep keys without a position, so they stay recognisable when
    // filtering moves them.
    for (size_t i = 0; i < items.size(); ++i)
      if (!items[i].route && !items[i].group)
        items[i].key =
            (i == 0 ? "vpn-list-" : "vpn-list-body-") + items[i].key + "-" + std::to_string(i);

    // The collapsed part stays; the rest hides, keeping its state and its size, while the sheet
    // is down: the reported list height sets the top stop, so a body measured at 0 would keep
    // the sheet from ever opening.
    rows->hideFrom = o.sheetController && items.size() > 1 && collapsed_ ? 1 : items.size();
    rows->data = data;
    rows->onSelect = o.onSelect;
    // The builder's copy of the shared pointer keeps the rows alive for as long as the list may
    // still ask for one.
    return ListView({.key = Key("vpn-routes-list"),
                     .controller = o.scrollController,
                     .itemCount = static_cast<int>(items.size()),
                     .itemBuilder = [rows](BuildContext& c, int i) { return rows->build(c, i); },
                     .cacheExtent = kRoutesCacheExtent,
                     .onContentExtent = data.onListHeight});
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
                                                   // The text must be stored before _reportSearch,
                                                   // which reads query_ to decide whether a search is
                                                   // active.
                                                   setState([&] { query_ = text; });
                                                   _reportSearch();
                                                 }}))});
  }

  // Drops the old subscriptions first, so a replaced controller no longer calls this state. A
  // missing controller simply leaves its subscription empty.
  void bind() {
    const auto& o = widget().o;
    sheetSub_.reset();
    scrollSub_.reset();
    if (auto* c = o.sheetController.get()) sheetSub_ = c->addListener([this] { _onSheet(); });
    if (auto* s = o.scrollController.get()) scrollSub_ = s->addListener([this] { _onScroll(); });
  }

  // Focus or leftover text counts as searching, and the owner hears of changes only. Focusing
  // reports true, typing adds nothing, leaving the field with text in it keeps true, and clearing
  // it afterwards reports false.
  void _reportSearch() {
    if (searchFocus_.hasFocus()) {
      // Scrolling waits until the frame is done. By then the state or the field may be gone, so
      // alive is tested before any member is touched.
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
    // A detached sheet counts as collapsed. With a minimum of 0.2, sizes up to 0.205 do too.
    const bool collapsed = !c->attached() || size <= min + kCollapsedSlack;
    // Resets the scroll a little before the sheet arrives. With 1.0 equal to 800 px and a minimum
    // of 0.2, shrinking to 0.23 leaves 24 px to go, within the 32. The 0.0001 keeps rounding noise
    // from passing for movement.
    const bool shrinking = lastSize_ && size < *lastSize_ - 0.0001 && c->attached() &&
                           c->sizeToPixels(size) - c->sizeToPixels(min) <= kShrinkResetPx;
    if (collapsed || shrinking) _resetScroll();
    lastSize_ = size;
    if (collapsed != collapsed_) {
      // This can run from didUpdateWidget, in the middle of a build, so the rebuild is put off
      // until the frame ends. The flag is compared again there, as an earlier callback may already
      // have set it.
      addPostFrameCallback([this, alive = alive(), collapsed] {
        if (!alive || !mounted() || collapsed_ == collapsed) return;
        setState([&] { collapsed_ = collapsed; });
      });
    }
  }

  // Pins a collapsed list to its top. The jump notifies this listener again, but the offset is 0
  // by then and _resetScroll returns at once.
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
    // Jumping while a frame is being built would disturb the layout in progress. The controller is
    // fetched anew afterwards because the widget may have been given another one meanwhile.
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
  // Starts collapsed, so the first build under a sheet controller hides the body; build ignores
  // the flag when there is no such controller.
  bool collapsed_ = true;
  std::optional<double> lastSize_;
  GlobalKey searchKey_{"vpn-routes-search-box"};
  // Declared after the focus node, so they are destroyed before it.
  Subscription focusSub_, sheetSub_, scrollSub_;
};

}  // namespace

std::string vpnRoutesQuery(const std::string& text) {
  // Folding follows the app's language. Text made of blanks trims to nothing, and the list then
  // stays unfiltered.
  return searchFolded(trimText(text), Translations::language());
}

std::unique_ptr<StateBase> VpnRoutesList::createState() const {
  return std::make_unique<VpnRoutesListState>();
}

Widget AddServerButton(Key key, std::function<void()> onPressed, double height) {
  return TextByIconButton({.key = std::move(key),
                           .text = tr("add_new_server"),
                           .onPressed = std::move(onPressed),
                           .height = height,
                           .backgroundColor = Color::argb(0xFF13233F),
                           .borderColor = Color::argb(0xFF2A3D63),
                           .width = 244.0,
                           .iconAsset = appAsset("assets/images/buttons/home/add_dark.png")});
}

Widget MakeVpnRoutesList(VpnRoutesListOptions options) {
  return std::make_shared<VpnRoutesList>(std::move(options));
}

}  // namespace quelvo
