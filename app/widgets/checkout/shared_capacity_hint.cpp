/*
 * Shows a short amber line when a shared plan has no free place, and takes no room otherwise. The
 * state loads the capacity for the widget's pricingId, keeps the answer in capacity_ and rebuilds;
 * sharedCapacityHintText alone decides whether there is anything to say. loaded_ names the plan
 * last asked about and ties a late answer to its request.
 */
#include "widgets/checkout/shared_capacity_hint.h"

#include <utility>

#include "localization/translations.h"
#include "services/my_api/shared_capacity_api.h"
#include "widgets/basic.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/shared_capacity_sheet.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

class SharedCapacityHintState;

class SharedCapacityHint : public StatefulOf<SharedCapacityHint, SharedCapacityHintState> {
 public:
  SharedCapacityHintOptions o;
  std::string typeName() const override { return "SharedCapacityHint"; }
};

constexpr int64_t kSharedCapacityHintDefaultEta = 40;

class SharedCapacityHintState : public State<SharedCapacityHint> {
 public:
  void initState() override { load(); }
  void didUpdateWidget(const SharedCapacityHint&) override { load(); }

  Widget build(BuildContext&) override {
    const auto text = sharedCapacityHintText(capacity_);
    if (!text) return SizedBox(0, 0);
    return Padding(EdgeInsets::only(0, 6, 0, 0),
                   Text(*text, {.key = Key("shared-capacity-hint"),
                                .style = {.size = 12.5, .color = checkout_colors::amber},
                                .align = TextAlign::center}));
  }

 private:
  void load() {
    const std::string id = widget().o.pricingId;
    // Runs on each widget update, so an unchanged id must not ask again. loaded_ is set before the
    // fetch starts, which also stops a rebuild during the wait from sending a second request.
    if (id.empty() || id == loaded_) return;
    loaded_ = id;
    spawn(fetch(id), "capacity hint");
  }

  Task<void> fetch(std::string id) {
    const Alive alive = this->alive();
    SharedCapacityLoad load = widget().o.load;
    std::optional<SharedCapacity> capacity;
    if (load) {
      auto asking = load(id);
      capacity = co_await asking;
    } else {
      auto asking = SharedCapacityApi::sharedCapacity(id);
      capacity = co_await asking;
    }
    // The alive token comes first, as the members may be gone after the wait. If the id moved from
    // A to B meanwhile, loaded_ is B and the answer for A is dropped.
    if (!alive || !mounted() || loaded_ != id) co_return;
    setState([&] { capacity_ = capacity; });
  }

  std::string loaded_;
  std::optional<SharedCapacity> capacity_;
};

}  // namespace

std::optional<std::string> sharedCapacityHintText(const std::optional<SharedCapacity>& capacity) {
  if (!capacity || capacity->availableNow >= 1) return std::nullopt;
  if (capacity->maxAvailable < 1) {
    return sharedCapacityPlural("shared_capacity_hint_max_n", capacity->maxAvailable);
  }
  if (!capacity->canGrow) return std::nullopt;
  // An estimate of 0 counts as unknown: etaMinutes 0 shows 40, while 15 shows 15.
  const int64_t eta =
      capacity->etaMinutes == 0 ? kSharedCapacityHintDefaultEta : capacity->etaMinutes;
  return tr("shared_capacity_hint_partial",
            {{"available", std::to_string(capacity->availableNow)}, {"eta", std::to_string(eta)}});
}

Widget MakeSharedCapacityHint(SharedCapacityHintOptions options) {
  return widgetWithOptions<SharedCapacityHint>(std::move(options));
}

}  // namespace quelvo
