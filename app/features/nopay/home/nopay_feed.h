#pragma once
// The trial's running record of one start: every event goes to the outbox, and the few the home
// understands (probes, connect attempts, checks) are read into the pick's progress on the way.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "features/nopay/checks/nopay_check_run.h"
#include "features/nopay/events/nopay_events.h"
#include "features/nopay/home/nopay_home_view.h"
#include "features/nopay/models/nopay_messages.h"
#include "foundation/notifier.h"

namespace quelvo {

class NopayFeed : public ChangeNotifier, public NopayEventSink {
 public:
  // The outbox must outlive the feed.
  explicit NopayFeed(NopayEventSink& events) : events_(events) {}

  // To the outbox first; then observed. An observing error is swallowed.
  void log(std::string name, NopayJson props) override;
  void onStart(NopayStart start);
  void onConnect(NopayConnect connect);
  // Before a new start: `start` and `connect` stay.
  void reset();
  // Before the checks of a tunnel brought up again: the chips start over.
  void clearChecks();

  std::vector<NopayProbeRow> probes() const;
  NopayPickView view(std::string homeCountry, std::string homeCountryName) const;

  const std::optional<NopayStart>& start() const { return start_; }
  const std::optional<NopayConnect>& connect() const { return connect_; }
  // A new number for every connect answer, so that an answer equal to the last still counts.
  uint64_t connectSerial() const { return connectSerial_; }
  bool probesDone() const { return probesDone_; }
  std::optional<int64_t> slowestMs() const { return slowestMs_; }
  bool pair() const { return pair_; }
  const std::optional<NopayPlace>& singlePlace() const { return singlePlace_; }
  const std::optional<NopayPlace>& entryPlace() const { return entryPlace_; }
  std::optional<int64_t> entryMs() const { return entryMs_; }
  bool connected() const { return connected_; }
  const std::map<NopayCheckCategory, NopayChipState>& checkStates() const { return checkStates_; }
  const std::optional<NopayJson>& checks() const { return checks_; }

 private:
  // True when the event was one the feed reads.
  bool _observe(const std::string& name, const NopayJson& props);
  void _probeResult(const NopayJson& props);
  void _connectAttempt(const NopayJson& props);
  void _checksResult(const NopayJson& props);
  NopayProbeRow* _row(const NopayJson& props, const char* key);
  void _addRow(const std::string& label, NopayProbeRow row);

  NopayEventSink& events_;
  std::optional<NopayStart> start_;
  std::optional<NopayConnect> connect_;
  uint64_t connectSerial_ = 0;
  std::vector<std::pair<std::string, NopayProbeRow>> rows_;
  std::map<std::string, size_t> rowAt_;
  bool probesDone_ = false;
  std::optional<int64_t> slowestMs_;
  bool pair_ = false;
  std::optional<NopayPlace> singlePlace_;
  std::optional<NopayPlace> entryPlace_;
  std::optional<int64_t> entryMs_;
  bool connected_ = false;
  std::map<NopayCheckCategory, NopayChipState> checkStates_;
  std::optional<NopayJson> checks_;
};

}  // namespace quelvo
