#pragma once
// The flow-B quiz: up to four questions while the picker probes, then the measured result with
// one or two route cards. Whatever the user does, the page ends by handing the session a pick
// plan and closing with true; only the flow removes it otherwise.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/nopay/flow_b/nopay_quiz_plan.h"
#include "features/nopay/flow_b/nopay_quiz_records.h"
#include "features/nopay/flow_b/nopay_quiz_session.h"
#include "features/nopay/flow_bc/nopay_bc_events.h"
#include "features/nopay/home/nopay_engine.h"
#include "foundation/task.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"
#include "widgets/element.h"

namespace quelvo {

// An answer shows selected this long before the next step.
inline constexpr Duration kNopayQuizAnswerPause{160};

class NopayQuizPageState;
class NopayQuizPage : public StatefulOf<NopayQuizPage, NopayQuizPageState> {
 public:
  // The engine lives for the process; the session is shared with the flow and the live model.
  NopayQuizPage(NopayEngine& e, std::shared_ptr<NopayQuizSession> s)
      : engine(&e), session(std::move(s)) {}
  NopayEngine* engine;
  std::shared_ptr<NopayQuizSession> session;
  std::string typeName() const override { return "NopayQuizPage"; }
};
Widget MakeNopayQuizPage(NopayEngine& engine, std::shared_ptr<NopayQuizSession> session);

void installNopayQuizPages(PageRegistry& pages);

// The question steps in the order they are asked: 1, then 4 when the entry lies at home, then 2
// when a direct country exists and the entry was not taken, then 3.
std::vector<int> nopayQuizSteps(const NopayQuizStarted& start, const NopayQuizAnswers& answers);
// The result's chips: purpose, entry, direct, network.
std::vector<std::string> nopayAnswerChips(const NopayQuizAnswers& answers,
                                          const std::string& directCountryName,
                                          const std::string& entryName);

class NopayQuizPageState : public State<NopayQuizPage> {
 public:
  void initState() override;
  Widget build(BuildContext& context) override;

  std::vector<int> _order() const;
  int _next(int step) const;
  void _go(int step);
  void _shown();
  Task<void> _purpose(NopayQuizPurpose purpose);
  Task<void> _direct(NopayQuizDirect direct);
  Task<void> _entry(NopayQuizEntry entry);
  Task<void> _net(NopayQuizNet net);
  void _skip();
  void _submit(bool pair, bool skipped = false);

  int _step = 1;
  NopayQuizAnswers _answers;
  std::optional<NopayQuizMeasure> _measure;
  std::optional<bool> _pairChoice;
  int64_t _shownAtMs = 0;
  bool _submitted = false;

 private:
  NopayEngine& engine() const { return *widget().engine; }
  NopayQuizSession& session() const { return *widget().session; }
  NopayBcEvents& log();
  const NopayQuizStarted& start() const;
  bool askEntry() const;
  int64_t sinceShown() const;
  bool stillShown();
  // Logs the answer, shows it selected, and after the pause goes to `next` if still mounted.
  Task<void> answered(int question, std::string answer, int next);
  Task<void> watchMeasure();
  void back();
  bool pairChosen(const std::optional<NopayB5Plan>& plan) const;

  Widget question(BuildContext& context);
  Widget purposeStep();
  Widget directStep();
  Widget netStep();
  Widget entryStep();
  Widget result(BuildContext& context);
  Widget pairCard(const NopayB5Plan& plan, bool selected, bool chosen);

  std::optional<NopayBcEvents> log_;
};

}  // namespace quelvo
