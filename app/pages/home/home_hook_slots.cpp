#include "pages/home/home_hook_slots.h"

#include <memory>

namespace quelvo {
namespace {

std::unique_ptr<HomeHookSlots>& homeHookSlotsSlot() {
  static std::unique_ptr<HomeHookSlots> s;
  return s;
}

}  // namespace

HomeHookSlots& HomeHookSlots::instance() {
  auto& s = homeHookSlotsSlot();
  if (!s) s = std::make_unique<HomeHookSlots>();
  return *s;
}

void HomeHookSlots::resetForTest() { homeHookSlotsSlot() = std::make_unique<HomeHookSlots>(); }

}  // namespace quelvo
