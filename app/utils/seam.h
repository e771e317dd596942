#pragma once
// A named, replaceable call to a neighbour: an inert default (the desktop behaviour without the
// neighbour), the neighbour's own behaviour once its module installs it, and a stand-in for tests.
// Every call is recorded by name in the start-up's call log.
// A seam that answers a task takes only a plain function or a lambda without captures: a replaced
// std::function would take a coroutine lambda's captures with it while the coroutine still runs.
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/task.h"

namespace quelvo {

namespace seam_log {
void record(std::string_view name);
}  // namespace seam_log

// Every live seam of the process and whether a module installed its behaviour: what still runs
// its default after the composition root's installs. Seams are told apart by their object, not
// their name: several tables name the same neighbour, and one install must not count for all.
namespace seam_table {
void declared(const void* seam, const char* name, bool installed = false);
void installed(const void* seam);
void gone(const void* seam);
// The names of live seams never installed, sorted, each once.
std::vector<std::string> defaultsInPlace();
}  // namespace seam_table

template <class T>
struct IsTask : std::false_type {};
template <class T>
struct IsTask<Task<T>> : std::true_type {};

template <class Sig>
class Seam;

template <class R, class... A>
class Seam<R(A...)> {
 public:
  using Fn = std::function<R(A...)>;
  using Plain = R (*)(A...);

  template <class F>
  Seam(const char* name, F inert)
      : name_(name), fallback_(checked(std::move(inert))), fn_(fallback_) {
    seam_table::declared(this, name_);
  }
  Seam(const Seam& other)
      : name_(other.name_),
        fallback_(other.fallback_),
        fn_(other.fn_),
        installed_(other.installed_) {
    seam_table::declared(this, name_, installed_);
  }
  Seam& operator=(const Seam&) = delete;
  ~Seam() { seam_table::gone(this); }
  R operator()(A... args) const {
    seam_log::record(name_);
    return fn_(std::forward<A>(args)...);
  }
  // The neighbour's module puts its behaviour in as the default (before anything replaces it).
  template <class F>
  void install(F fn) {
    fallback_ = checked(std::move(fn));
    fn_ = fallback_;
    installed_ = true;
    seam_table::installed(this);
  }
  // Stands in for the neighbour; null puts the default back.
  template <class F>
  void replace(F fn) {
    fn_ = checked(std::move(fn));
  }
  void replace(std::nullptr_t) { fn_ = fallback_; }
  const Fn& fallback() const { return fallback_; }
  const char* name() const { return name_; }

 private:
  template <class F>
  static Fn checked(F fn) {
    static_assert(
        !IsTask<R>::value || std::is_convertible_v<F, Plain>,
        "a seam that answers a task takes a plain function or a lambda without captures: "
        "a capturing coroutine lambda would lose its captures while it runs; call a named "
        "coroutine with explicit parameters instead");
    return Fn(std::move(fn));
  }

  const char* name_;
  Fn fallback_;
  Fn fn_;
  bool installed_ = false;
};

// The base of a table of seams: the table lives once in the process and tests replace its seams
// in place, so a copy would miss every replacement made after it.
struct SeamTable {
  SeamTable() = default;
  SeamTable(const SeamTable&) = delete;
  SeamTable& operator=(const SeamTable&) = delete;
};

}  // namespace quelvo
