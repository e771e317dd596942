#pragma once
// One table from a route name to the page that answers it. Each module adds its own pages from its
// install function; whoever opens a page asks for it by name, and an entry whose route has no page
// is not shown. A builder is a plain function (a lambda without captures): the table outlives
// every page and module state, so a builder has nothing of theirs to outlive.
#include <any>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "foundation/task.h"
#include "widgets/element.h"
#include "widgets/navigator.h"
#include "widgets/widget.h"

namespace quelvo {

// The arguments of a page that takes none.
struct NoPageArgs {};

// How a page comes in: a slide from the right, or a fade over the blurred page below.
enum class PageTransition { right, opacity };

class PageRegistry {
 public:
  PageRegistry() = default;
  PageRegistry(const PageRegistry&) = delete;
  PageRegistry& operator=(const PageRegistry&) = delete;

  // Adds (or replaces) the page of a route; `build` takes `const Args&`, or nothing when the page
  // has no arguments. A page whose arguments all have defaults also opens without any.
  template <class Args = NoPageArgs, class F>
  void add(std::string route, F build, PageTransition transition = PageTransition::right) {
    if constexpr (std::is_convertible_v<F, Widget (*)(const Args&)>) {
      Widget (*fn)(const Args&) = build;
      std::function<Widget()> plain;
      if constexpr (std::is_default_constructible_v<Args>) plain = [fn] { return fn(Args{}); };
      put(
          std::move(route), typeid(Args), transition,
          [fn](const void* args) { return fn(*static_cast<const Args*>(args)); }, std::move(plain));
    } else {
      static_assert(std::is_same_v<Args, NoPageArgs> && std::is_convertible_v<F, Widget (*)()>,
                    "a page builder is a lambda without captures taking const Args& (or nothing)");
      Widget (*fn)() = build;
      put(std::move(route), typeid(Args), transition, [fn](const void*) { return fn(); }, {});
    }
  }
  void remove(std::string_view route);
  bool has(std::string_view route) const;
  std::vector<std::string> routes() const;

  // The page of the route, or null without one (or when the arguments are not the page's).
  template <class Args = NoPageArgs>
  Widget build(std::string_view route, const Args& args = {}) const {
    return buildErased(route, typeid(Args), &args);
  }
  // Pushes the page with its registered transition and answers its result; without a page
  // nothing opens, the answer is empty, and the first such open of a route is logged.
  template <class Args = NoPageArgs>
  Task<std::any> open(BuildContext& context, std::string_view route, const Args& args = {}) const {
    return push(context, route, build(route, args));
  }
  // The same, answering the result as a T (none when the page answered something else).
  template <class T, class Args = NoPageArgs>
  Task<std::optional<T>> openFor(BuildContext& context, std::string_view route,
                                 const Args& args = {}) const {
    return resultAs<T>(open(context, route, args));
  }
  // The same on a navigator found without a context (link openers, notices).
  template <class Args = NoPageArgs>
  Task<std::any> openOn(NavigatorState& navigator, std::string_view route,
                        const Args& args = {}) const {
    return pushOn(navigator, route, build(route, args));
  }

  // Tests: every module's pages again, as the program installs them.
  static void resetForTest();

 private:
  struct Entry {
    std::type_index args;
    PageTransition transition;
    std::function<Widget(const void*)> build;
    std::function<Widget()> plain;  // with default arguments, when they have defaults
  };
  void put(std::string route, std::type_index args, PageTransition transition,
           std::function<Widget(const void*)> build, std::function<Widget()> plain);
  Widget buildErased(std::string_view route, std::type_index args, const void* value) const;
  bool opens(std::string_view route, const Widget& page) const;
  PageTransition transitionOf(std::string_view route) const;
  Task<std::any> push(BuildContext& context, std::string_view route, Widget page) const;
  Task<std::any> pushOn(NavigatorState& navigator, std::string_view route, Widget page) const;

  std::map<std::string, Entry, std::less<>> entries_;
  mutable std::set<std::string, std::less<>> reported_;
};

// The program's registry, holding every module's pages (installed on first use).
PageRegistry& pages();

}  // namespace quelvo
