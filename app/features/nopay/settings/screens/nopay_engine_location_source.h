#pragma once
// The change-location page's window onto a running trial: the engine's exit options as catalogue
// records, the current one, the switch texts and the switch itself, and the trial's RTT labels.
// Every answer is read from the engine when asked; nothing is kept.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/nopay/home/nopay_engine.h"
#include "pages/change_location/change_location_page.h"
#include "utils/app_routes.h"

namespace quelvo {

class NopayEngineLocationSource : public NopayLocationSource {
 public:
  // The engine lives for the process (the trial's holder keeps every engine it handed out).
  explicit NopayEngineLocationSource(NopayEngine& engine) : engine_(engine) {}

  NopayEngine& engine() const { return engine_; }

  // The engine's options now; none for the inert engine.
  std::vector<NopayLocationOption> options() const;
  std::optional<std::string> currentId() const override;
  std::optional<NopayLocationOption> option(const std::string& id) const;
  std::vector<VpnCountry> countries() const override;
  // "np-" and the code upper-cased.
  static std::string countryId(std::string_view code);
  struct Located {
    VpnCity city;
    VpnCountry country;
  };
  static std::optional<Located> locate(const std::vector<VpnCountry>& countries,
                                       const std::optional<std::string>& id);
  std::optional<std::string> exitOf(const VpnCountry& country,
                                    const std::optional<VpnCity>& city) const override;

  bool canSwitch() const;
  bool canFindBest() const override;
  std::optional<std::string> hint() const override;
  std::optional<std::string> waitMessage() const;
  std::string failureMessage() const override;

  Task<bool> apply(std::string exitId, BuildContext& context,
                   std::string tap = "apply_location") override;

  // The best fresh cached RTT among the row's packages' regions.
  std::optional<LocationRtt> rttFor(const VpnCountry& country,
                                    const std::optional<VpnCity>& city) const;
  Widget rttLabel(const VpnCountry& country, const std::optional<VpnCity>& city) const override;
  ProbeFactory rttProbe() const override;

 private:
  NopayEngine& engine_;
};

// The trial rows' RTT labels and the probe the picker refreshes them with.
class NopayRttLabel {
 public:
  NopayRttLabel() = delete;
  static Widget of(const NopayEngineLocationSource& source, const VpnCountry& country,
                   const std::optional<VpnCity>& city);
  // A fresh bypass probe with one sample per measurement, and its close.
  static ProbeLease probe();
};

// Whether the page of `context` is still there after a wait: its state's token.
Alive nopayPageAlive(BuildContext& context);

}  // namespace quelvo
