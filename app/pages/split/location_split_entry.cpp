/*
 * Shows a button that loads the split editor's arguments and pushes the editor, with a progress
 * bar during the work and an error text after a failure. A tap spawns _open(), which runs load,
 * push and answer in that order under one account scope and one lifetime token. Its progress
 * reaches build() through opening_ and error_.
 */
#include "pages/split/location_split_entry.h"

#include <exception>

#include "foundation/log.h"
#include "localization/translations.h"
#include "pages/split/location_split_page.h"
#include "utils/my_navigator.h"
#include "widgets/basic.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/controls.h"

namespace quelvo {
namespace {

constexpr Logger kLog("SPLIT");
const IconData kRouteIcon{0xe52e};

class LocationSplitEntryState : public State<LocationSplitEntry> {
 public:
  Widget build(BuildContext&) override {
    Widgets column;
    std::function<void()> onPressed;
    // While an opening runs the handler stays empty, so a second tap can't start another load or
    // push a second editor.
    if (!opening_) onPressed = [this] { spawn(_open(), "split editor"); };
    column.push_back(
        TextByIconButton({.key = Key("location-split-routes"),
                          .text = tr("location_split_routes"),
                          .onPressed = onPressed,
                          .borderColor = Colors::white.withAlpha(0.2),
                          .icon = Icon(kRouteIcon, {.size = 20, .color = Colors::white})}));
    if (opening_) column.push_back(ProgressBar({.thickness = 2}));
    if (error_) {
      column.push_back(Text(*error_, {.key = Key("location-split-routes-error"),
                                      .style = {.size = 13, .color = Color::argb(0xFFFF8A80)}}));
    }
    return Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min,
                                      .spacing = 6});
  }

 private:
  Task<void> _open() {
    const Alive alive = this->alive();
    const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
    // Both halves matter after a wait: the entry may have gone, or the account may have changed.
    std::function<bool()> current = [alive, scope] { return bool(alive) && scope.isCurrent(); };
    setState([&] {
      opening_ = true;
      error_.reset();
    });
    std::optional<LocationSplitConfig> saved;
    try {
      auto loading = loadLocationSplitEditor(scope, current);
      std::optional<LocationSplitPageArgs> args = co_await loading;
      // `this` may be gone after a co_await, so the local token is checked before any member is
      // touched.
      if (!alive) co_return;
      if (args && current()) {
        args->currentServiceId = widget().o.service ? widget().o.service->id : std::string();
        // The editor can call this after the entry has gone, hence the token; widget() is read at
        // call time, so a rebuilt entry's newer callback is used.
        args->onServiceSettingsResult = [alive, this](const std::any& r) {
          if (alive && widget().o.onServiceSettingsResult) widget().o.onServiceSettingsResult(r);
        };
        auto pushed = MyNavigator::pushToRightRaw(context(), kLocationSplitPageRoute,
                                                  MakeLocationSplitPage(std::move(*args)));
        const std::any answer = co_await pushed;
        if (!alive) co_return;
        // The pointer form of any_cast yields null for an empty or different answer instead of
        // throwing, and `saved` then stays unset.
        if (const auto* c = std::any_cast<LocationSplitConfig>(&answer)) saved = *c;
      }
    } catch (const std::exception& e) {
      if (!alive) co_return;
      kLog.debug("editor unavailable: {}", e.what());
      // Needs no setState of its own, as the one below that clears opening_ redraws both. After an
      // account change no error is shown.
      if (current()) error_ = e.what();
    }
    if (!alive) co_return;
    setState([&] { opening_ = false; });
    if (saved && current() && widget().o.onChanged) widget().o.onChanged();
  }

  bool opening_ = false;
  std::optional<std::string> error_;
};

}  // namespace

std::unique_ptr<StateBase> LocationSplitEntry::createState() const {
  return std::make_unique<LocationSplitEntryState>();
}

Widget MakeLocationSplitEntry(LocationSplitEntryOptions options) {
  return make<LocationSplitEntry>(std::move(options));
}

}  // namespace quelvo
