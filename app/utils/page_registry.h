#pragma once
// One table from a route name to the page that answers it. Each module adds its own pages from its
// install function; whoever opens a page asks for it by name, and an entry whose route has no page
// is not shown. A builder is a plain function (a lambda without captures): the table outlives
// every page and module state, so a builder has nothing of theirs to outlive.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "foundation/task.h"
#include "widgets/element.h"
#include "widgets/geometry.h"
#include "widgets/navigator.h"
#include "widgets/widget.h"

namespace quelvo {

// The arguments of a page that takes none.
struct NoPageArgs {};

// How a page comes in: a slide from the right, a fade over the blurred page below, at once (the
// trial's full-screen steps), as a sheet from the bottom edge that is as tall as it needs, over
// no backdrop of its own (the page draws its sheet and handle), or as a dialog over a barrier
// that a tap outside dismisses (the page draws its card).
enum class PageTransition { right, opacity, atOnce, sheet, dialog };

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
  // The same for a page whose arguments choose how it comes in (a page that is also a sheet).
  template <class Args, class F>
  void add(std::string route, F build, PageTransition (*transitionFor)(const Args&)) {
    add<Args>(route, build);
    entries_.at(route).transitionFor = [transitionFor](const void* args) {
      return transitionFor(*static_cast<const Args*>(args));
    };
  }
  // The route opens the page of `of`, with its arguments and transition, under its own name; it
  // has a page while `of` has one.
  void alias(std::string route, std::string of);
  // The barrier a sheet or dialog of the route comes up over, instead of the usual one.
  void barrier(std::string_view route, Color color);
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
    return push(context, route, build(route, args), transitionOf(route, typeid(Args), &args));
  }
  // The same, answering the result as a T (none when the page answered something else).
  template <class T, class Args = NoPageArgs>
  Task<std::optional<T>> openFor(BuildContext& context, std::string_view route,
                                 const Args& args = {}) const {
    return resultAs<T>(open(context, route, args));
  }
  // The same on a navigator found without a context (link openers, notices); `pushed` keeps
  // the route, for a flow that takes its page away itself.
  template <class Args = NoPageArgs>
  Task<std::any> openOn(NavigatorState& navigator, std::string_view route, const Args& args = {},
                        std::weak_ptr<Route>* pushed = nullptr) const {
    return pushOn(navigator, route, build(route, args), transitionOf(route, typeid(Args), &args),
                  pushed);
  }

  // Tests: every module's pages again, as the program installs them.
  static void resetForTest();

 private:
  struct Entry {
    std::type_index args;
    PageTransition transition;
    std::function<Widget(const void*)> build;
    std::function<Widget()> plain;  // with default arguments, when they have defaults
    std::string of;                 // an alias's route
    std::function<PageTransition(const void*)> transitionFor;  // by the page's own arguments
    std::optional<Color> barrier;
  };
  const Entry* find(std::string_view route) const;
  void put(std::string route, std::type_index args, PageTransition transition,
           std::function<Widget(const void*)> build, std::function<Widget()> plain);
  Widget buildErased(std::string_view route, std::type_index args, const void* value) const;
  bool opens(std::string_view route, const Widget& page) const;
  PageTransition transitionOf(std::string_view route, std::type_index args,
                              const void* value) const;
  Task<std::any> push(BuildContext& context, std::string_view route, Widget page,
                      PageTransition transition) const;
  Task<std::any> modal(BuildContext& context, std::string_view route, Widget page,
                       PageTransition transition) const;
  Task<std::any> pushOn(NavigatorState& navigator, std::string_view route, Widget page,
                        PageTransition transition, std::weak_ptr<Route>* pushed) const;

  std::map<std::string, Entry, std::less<>> entries_;
  mutable std::set<std::string, std::less<>> reported_;
};

// The program's registry, holding every module's pages (installed on first use).
PageRegistry& pages();

}  // namespace quelvo
