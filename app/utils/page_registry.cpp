#include "utils/page_registry.h"

#include "foundation/log.h"
#include "utils/my_navigator.h"

namespace quelvo {
namespace {

constexpr Logger kLog("PageRegistry");

Task<std::any> nothingOpened() { co_return std::any(); }

}  // namespace

void PageRegistry::put(std::string route, std::type_index args, PageTransition transition,
                       std::function<Widget(const void*)> build, std::function<Widget()> plain) {
  entries_.insert_or_assign(std::move(route),
                            Entry{args, transition, std::move(build), std::move(plain)});
}

void PageRegistry::remove(std::string_view route) {
  if (auto it = entries_.find(route); it != entries_.end()) entries_.erase(it);
}

bool PageRegistry::has(std::string_view route) const { return entries_.count(route) > 0; }

std::vector<std::string> PageRegistry::routes() const {
  std::vector<std::string> out;
  for (const auto& [route, entry] : entries_) out.push_back(route);
  return out;
}

Widget PageRegistry::buildErased(std::string_view route, std::type_index args,
                                 const void* value) const {
  const auto it = entries_.find(route);
  if (it == entries_.end()) return Widget();
  if (it->second.args != args && args == typeid(NoPageArgs) && it->second.plain)
    return it->second.plain();
  if (it->second.args != args) {
    kLog.error("{}: opened with arguments that are not the page's", route);
    return Widget();
  }
  return it->second.build(value);
}

bool PageRegistry::opens(std::string_view route, const Widget& page) const {
  if (page) return true;
  if (reported_.insert(std::string(route)).second) kLog.warn("{}: no page, nothing opened", route);
  return false;
}

PageTransition PageRegistry::transitionOf(std::string_view route) const {
  const auto it = entries_.find(route);
  return it == entries_.end() ? PageTransition::right : it->second.transition;
}

Task<std::any> PageRegistry::push(BuildContext& context, std::string_view route,
                                  Widget page) const {
  if (!opens(route, page)) return nothingOpened();
  if (transitionOf(route) == PageTransition::opacity)
    return MyNavigator::pushToOpacityRaw(context, std::string(route), std::move(page));
  return MyNavigator::pushToRightRaw(context, std::string(route), std::move(page));
}

Task<std::any> PageRegistry::pushOn(NavigatorState& navigator, std::string_view route,
                                    Widget page) const {
  if (!opens(route, page)) return nothingOpened();
  if (transitionOf(route) == PageTransition::opacity)
    return MyNavigator::pushToOpacityRaw(navigator.context(), std::string(route), std::move(page));
  return MyNavigator::pushToRightOn(navigator, std::string(route), std::move(page));
}

}  // namespace quelvo
