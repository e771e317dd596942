/*
 * Keeps one HomeHookSlots per process; resetForTest renews it, so its slots start empty.
 */
#include "pages/home/home_hook_slots.h"

#include "utils/process_instance.h"

namespace quelvo {

HomeHookSlots& HomeHookSlots::instance() { return processInstance<HomeHookSlots>(); }

void HomeHookSlots::resetForTest() { renewProcessInstance<HomeHookSlots>(); }

}  // namespace quelvo
