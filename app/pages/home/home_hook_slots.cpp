#include "pages/home/home_hook_slots.h"

#include <memory>

namespace quelvo {
namespace {

std::unique_ptr<HomeHookSlots>& slot() {
  static std::unique_ptr<HomeHookSlots> s;
  return s;
}

}  // namespace

HomeHookSlots& HomeHookSlots::instance() {
  auto& s = slot();
  if (!s) s = std::make_unique<HomeHookSlots>();
  return *s;
}

void HomeHookSlots::resetForTest() { slot() = std::make_unique<HomeHookSlots>(); }

}  // namespace quelvo
