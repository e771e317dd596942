#pragma once
// The automatic fixer's page: follows one fix of one service through its checks, the proposed
// solution with its alternatives, applying it and the outcome; the assistant, the connection
// check and Happ are one tap away. Closing hands the VPN back and disposes the controller.
#include <optional>
#include <string>

#include "features/autofix/autofix_controller.h"
#include "foundation/notifier.h"
#include "services/page_route_args.h"
#include "utils/page_registry.h"
#include "widgets/element.h"

namespace quelvo {

class AutofixPage : public StatefulWidget {
 public:
  explicit AutofixPage(AutofixPageArgs a) : args(std::move(a)) {}
  AutofixPageArgs args;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "AutofixPage"; }
};

class AutofixPageState : public State<AutofixPage> {
 public:
  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  AutofixController& _c() const { return *widget().args.controller; }
  bool _checking() const;
  bool _fromRussia() const;
  std::string _lang() const;
  std::string _bodyKey() const;
  double _progress() const;
  std::string _failureText() const;

  void _close();
  void _askOskel();
  void _openConnectionCheck();
  void _openHappFallback();

  bool _showAlternatives = false;
  bool _stepsExpanded = false;
  bool _leavingForCheck = false;

 private:
  void _changed();
  Widget _body();
  Widget _solutionSection();
  Widget _happQuietAction();
  Widget _askAction();

  Subscription controllerListener_;
  Subscription happListener_;
};

// The body's key by phase: an unchanged key never re-animates.
std::string autofixBodyKey(AutofixPhase phase);
bool autofixCheckingPhase(AutofixPhase phase);
// (finished + half when one runs) / 5 while checking, clamped to 0.04 .. 1; 1 after checking.
double autofixProgress(AutofixPhase phase, const std::optional<AutofixState>& state);
// The steps as the page draws them: once a fix has ended the server's solution step may still
// read running; it reads ok after a fix that worked and fail after one that did not.
std::optional<AutofixState> autofixShownState(AutofixPhase phase,
                                              const std::optional<AutofixState>& state);
// The refusal's wait in whole minutes: ⌊(s + 59) / 60⌋ within 1 .. 60, 600 s when unknown.
int64_t autofixTooOftenMinutes(const std::optional<int64_t>& seconds);
std::string autofixFailureText(const std::optional<std::string>& error,
                               const std::optional<int64_t>& details,
                               const std::optional<AutofixNetworkFacts>& facts);
bool autofixFromRussia(const std::optional<AutofixState>& state);
std::string _applyLabel(const AutofixSolution& solution);

Widget MakeAutofixPage(AutofixPageArgs args);
// Registers the page under "Autofix Page".
void installAutofixPages(PageRegistry& pages);

}  // namespace quelvo
