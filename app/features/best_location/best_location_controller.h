#pragma once
// One best-location run as a change notifier: measures the RTT of every ready location package
// with up to 4 workers, reusing fresh cache rows of the same network, optionally measures the
// download speed of up to 3 of the fastest distinct locations, ranks the outcome and writes the
// fresh RTTs back. It also keeps the page's choices that outlive one page instance.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/best_location/best_location_result.h"
#include "features/best_location/https_download_probe.h"
#include "features/best_location/location_probe.h"
#include "foundation/notifier.h"
#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"
#include "services/rtt_vantage/rtt_vantage.h"

namespace quelvo {

constexpr int kBestLocationWorkers = 4;
constexpr size_t kBestLocationSpeedPicks = 3;
inline constexpr const char* kBestLocationRttSource = "best_location";

enum class BestLocationPhase { intro, measuring, done, failed };
enum class BestLocationMode { single, entryAndExit };

// One custom exit rule as the page edits it.
struct CustomExitRow {
  int id = 1;
  std::optional<std::string> country;
  std::string exitPackageId;
};

struct BestLocationControllerOptions {
  std::optional<AccountRequestScope> accountScope;  // captured now when absent
  std::optional<std::string> clientCountryId;
  std::function<bool()> isCurrent;
  std::string rttSource = kBestLocationRttSource;
};

class BestLocationController : public ChangeNotifier {
 public:
  BestLocationController(std::vector<VpnCountry> countries,
                         std::shared_ptr<HttpsDownloadProbe> downloadProbe,
                         std::shared_ptr<LocationProbe> probe,
                         BestLocationControllerOptions options = {});
  ~BestLocationController() override;

  bool isCurrent() const;
  // Completes when the run ends; does nothing while one runs or after dispose.
  Task<void> start(bool reuse = true);
  void cancel();
  void setFullCheck(bool on);
  void dispose();

  BestLocationResult outcome() const;
  int reused() const;

  // The run's state, read by the pages.
  const std::vector<VpnCountry> countries;
  const std::optional<std::string> clientCountryId;
  const std::string rttSource;
  int workers = kBestLocationWorkers;
  BestLocationPhase phase = BestLocationPhase::intro;
  bool fullCheck = false;
  std::vector<LocationLatency> results;
  int locations = 0;
  int completed = 0;
  RttVantage vantage = RttVantage::unknown();
  std::optional<DownloadStage> stage;
  int64_t stageBytes = 0;
  std::chrono::microseconds stageElapsed{0};
  std::optional<LocationLatency> speedTarget;
  int speedTotal = 0;
  int speedDone = 0;
  std::shared_ptr<const int> runToken = std::make_shared<const int>(0);

  // Page state: kept, never reset here.
  std::optional<BestLocationMode> mode;
  std::vector<CustomExitRow> customExitRows;
  std::optional<std::string> pairEntryPackageId;
  std::optional<std::string> pairExitPackageId;

  bool running() const { return running_; }
  bool disposed() const { return _disposed; }

  struct Target {
    VpnCountry country;
    VpnPackage package;
  };
  std::vector<Target> _targets() const;
  void _notify();
  void _finished();
  void _restartClock();
  // The run goes on: not cancelled or disposed, still its generation, still current.
  bool _goesOn(int runId) const;
  int _runId = 0;
  bool _cancelled = false;
  bool _disposed = false;
  std::shared_ptr<HttpsDownloadProbe> downloadProbe;
  std::shared_ptr<LocationProbe> probe;

 private:
  void sendCancelled();

  AccountRequestScope scope_;
  std::function<bool()> callerTest_;
  bool running_ = false;
  MonoTime clockStart_{};
  MonoTime clockStop_{};
};

}  // namespace quelvo
