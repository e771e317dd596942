#include "utils/page_registry.h"

#include "foundation/log.h"
#include "utils/my_navigator.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialog.h"

namespace quelvo {
namespace {

constexpr Logger kLog("PageRegistry");

Task<std::any> nothingOpened() { co_return std::any(); }

}  // namespace

Task<std::any> PageRegistry::modal(BuildContext& context, std::string_view route, Widget page,
                                   PageTransition transition) const {
  const Entry* entry = find(route);
  const std::optional<Color> barrier = entry ? entry->barrier : std::nullopt;
  if (transition == PageTransition::dialog) {
    DialogOptions options;
    options.builder = [page](BuildContext&) { return page; };
    options.name = std::string(route);
    options.barrierColor = barrier;
    return showDialogRaw(context, std::move(options));
  }
  BottomSheetOptions options;
  options.builder = [page](BuildContext&) { return page; };
  options.name = std::string(route);
  options.style.scrollControlled = true;
  options.style.showDragHandle = false;
  options.style.background = Color::argb(0x00000000);
  options.barrierColor = barrier;
  return showModalBottomSheetRaw(context, std::move(options));
}

void PageRegistry::put(std::string route, std::type_index args, PageTransition transition,
                       std::function<Widget(const void*)> build, std::function<Widget()> plain) {
  entries_.insert_or_assign(std::move(route),
                            Entry{args, transition, std::move(build), std::move(plain)});
}

void PageRegistry::alias(std::string route, std::string of) {
  Entry entry{typeid(void), PageTransition::right, {}, {}, std::move(of)};
  entries_.insert_or_assign(std::move(route), std::move(entry));
}

const PageRegistry::Entry* PageRegistry::find(std::string_view route) const {
  auto it = entries_.find(route);
  if (it != entries_.end() && !it->second.of.empty()) it = entries_.find(it->second.of);
  return it == entries_.end() || !it->second.of.empty() ? nullptr : &it->second;
}

void PageRegistry::barrier(std::string_view route, Color color) {
  if (auto it = entries_.find(route); it != entries_.end()) it->second.barrier = color;
}

void PageRegistry::remove(std::string_view route) {
  if (auto it = entries_.find(route); it != entries_.end()) entries_.erase(it);
}

bool PageRegistry::has(std::string_view route) const { return find(route) != nullptr; }

std::vector<std::string> PageRegistry::routes() const {
  std::vector<std::string> out;
  for (const auto& [route, entry] : entries_) out.push_back(route);
  return out;
}

Widget PageRegistry::buildErased(std::string_view route, std::type_index args,
                                 const void* value) const {
  const Entry* entry = find(route);
  if (!entry) return Widget();
  if (entry->args != args && args == typeid(NoPageArgs) && entry->plain) return entry->plain();
  if (entry->args != args) {
    kLog.error("{}: opened with arguments that are not the page's", route);
    return Widget();
  }
  return entry->build(value);
}

bool PageRegistry::opens(std::string_view route, const Widget& page) const {
  if (page) return true;
  if (reported_.insert(std::string(route)).second) kLog.warn("{}: no page, nothing opened", route);
  return false;
}

PageTransition PageRegistry::transitionOf(std::string_view route, std::type_index args,
                                          const void* value) const {
  const Entry* entry = find(route);
  if (!entry) return PageTransition::right;
  if (entry->transitionFor && entry->args == args) return entry->transitionFor(value);
  return entry->transition;
}

Task<std::any> PageRegistry::push(BuildContext& context, std::string_view route, Widget page,
                                  PageTransition transition) const {
  if (!opens(route, page)) return nothingOpened();
  switch (transition) {
    case PageTransition::sheet:
    case PageTransition::dialog:
      return modal(context, route, std::move(page), transition);
    case PageTransition::opacity:
      return MyNavigator::pushToOpacityRaw(context, std::string(route), std::move(page));
    case PageTransition::atOnce:
      if (NavigatorState* navigator = navigatorOf(context))
        return MyNavigator::pushAtOnceOn(*navigator, std::string(route), std::move(page));
      return nothingOpened();
    case PageTransition::right:
      break;
  }
  return MyNavigator::pushToRightRaw(context, std::string(route), std::move(page));
}

Task<std::any> PageRegistry::pushOn(NavigatorState& navigator, std::string_view route, Widget page,
                                    PageTransition transition, std::weak_ptr<Route>* pushed) const {
  if (!opens(route, page)) return nothingOpened();
  switch (transition) {
    case PageTransition::sheet:
    case PageTransition::dialog:
      return modal(navigator.context(), route, std::move(page), transition);
    case PageTransition::opacity:
      return MyNavigator::pushToOpacityRaw(navigator.context(), std::string(route),
                                           std::move(page));
    case PageTransition::atOnce:
      return MyNavigator::pushAtOnceOn(navigator, std::string(route), std::move(page), pushed);
    case PageTransition::right:
      break;
  }
  return MyNavigator::pushToRightOn(navigator, std::string(route), std::move(page), pushed);
}

}  // namespace quelvo
