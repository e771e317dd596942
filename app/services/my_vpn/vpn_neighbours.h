#pragma once
// Every call the tunnel engine makes into another piece goes through this one table, with the
// inert desktop default. The piece that builds a neighbour installs its behaviour from its own
// install function (`seam.install(fn)`); the engine includes none of them. Unlike the start-up's
// seams these run on every event, so their calls are not logged.
#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "foundation/test_mode.h"
#include "utils/seam.h"

namespace quelvo {

using VpnEventProps = nlohmann::ordered_json;

// What a quality monitor needs from the connection events.
struct QualityMonitorParts {
  std::function<WallTime()> now;
  std::function<Task<std::optional<std::string>>()> network;
  std::function<Task<std::optional<VpnEventProps>>()> readQuality;
  std::function<void(std::string name, VpnEventProps props)> send;
};

// What a finished monitor answers.
struct QualityFinish {
  std::optional<bool> batteryOptOn;
  std::optional<std::string> lastErrorCode;
};

// The premium protocol's per-session quality monitor. This one records nothing: on this desktop
// the premium engine has no quality reader.
class TunnelQualityMonitor {
 public:
  virtual ~TunnelQualityMonitor() = default;
  virtual void start(std::string serviceId) { serviceId_ = std::move(serviceId); }
  virtual void stop() { serviceId_.reset(); }
  // None when the monitor was never started.
  virtual Task<std::optional<QualityFinish>> finish();
  virtual Task<VpnEventProps> connectStages();
  // Set while started.
  const std::optional<std::string>& serviceId() const { return serviceId_; }

  // Quality reporting as a whole (off in test mode unless a test turns it on).
  static inline TestModeSwitch enabled;

 protected:
  std::optional<std::string> serviceId_;
};

template <class T>
struct IsNeighbourTask : std::false_type {};
template <class T>
struct IsNeighbourTask<Task<T>> : std::true_type {};

template <class Sig>
class NeighbourSeam;

// A seam that answers a task takes only a plain function or a lambda without captures: a replaced
// std::function would take a coroutine lambda's captures with it while the coroutine still runs.
template <class R, class... A>
class NeighbourSeam<R(A...)> {
 public:
  using Fn = std::function<R(A...)>;

  template <class F>
  NeighbourSeam(const char* name, F inert)
      : name_(name), fallback_(checked(std::move(inert))), fn_(fallback_) {}
  R operator()(A... args) const { return fn_(std::forward<A>(args)...); }
  // The neighbour's module puts its behaviour in as the default.
  template <class F>
  void install(F fn) {
    fallback_ = checked(std::move(fn));
    fn_ = fallback_;
  }
  // Stands in for the neighbour.
  template <class F>
  void replace(F fn) {
    fn_ = checked(std::move(fn));
  }
  void replace(std::nullptr_t) { fn_ = fallback_; }
  const char* name() const { return name_; }

 private:
  template <class F>
  static Fn checked(F fn) {
    static_assert(!IsNeighbourTask<R>::value || std::is_convertible_v<F, R (*)(A...)>,
                  "a seam that answers a task takes a plain function or a lambda without captures");
    return Fn(std::move(fn));
  }

  const char* name_;
  Fn fallback_;
  Fn fn_;
};

// The process's one table of a kind of neighbours, made with its defaults on first use; a test's
// reset puts a fresh one in its place.
template <class Table>
std::unique_ptr<Table>& neighbourTableSlot() {
  static std::unique_ptr<Table> instance = std::make_unique<Table>();
  return instance;
}
template <class Table>
Table& neighbourTable() {
  return *neighbourTableSlot<Table>();
}
template <class Table>
void resetNeighbourTable() {
  neighbourTableSlot<Table>() = std::make_unique<Table>();
}

struct VpnNeighbours : SeamTable {
  // The trial's correlation properties for an event name.
  NeighbourSeam<VpnEventProps(const std::string&)> nopayPropsFor;
  // "wifi", "cellular", "ethernet" or "unknown".
  NeighbourSeam<Task<std::string>()> detectNetworkType;
  NeighbourSeam<std::shared_ptr<TunnelQualityMonitor>(QualityMonitorParts)> newQualityMonitor;
  // A failure text as a quality error code; none for nothing to classify.
  NeighbourSeam<std::optional<std::string>(const std::string&)> kestrixLastErrorCode;

  VpnNeighbours();

  // Tests: every seam back to its inert default.
  static void resetForTest();
};

VpnNeighbours& vpnNeighbours();

}  // namespace quelvo
