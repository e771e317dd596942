#pragma once
// The connection check page: one run as soon as it opens with its four live step rows, then the
// verdict, the advice and its button, the exit address, the fixer when it helps, and the report
// to copy or send to support. Every action closes the page first and then calls the opener.
#include <array>
#include <optional>
#include <string>

#include "services/connection_check/connection_check.h"
#include "services/page_route_args.h"
#include "utils/page_registry.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

class ConnectionCheckPage : public StatefulWidget {
 public:
  explicit ConnectionCheckPage(ConnectionCheckPageArgs a) : args(std::move(a)) {}
  ConnectionCheckPageArgs args;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "ConnectionCheckPage"; }
};

class ConnectionCheckPageState : public State<ConnectionCheckPage> {
 public:
  void initState() override;
  Widget build(BuildContext& context) override;

  // Starts a run; also the repeat button.
  void _run();
  // Copies the report.
  void _copy();
  bool _autofixHelps(ConnectionVerdict verdict) const;

  std::array<std::optional<StepResult>, 4> results;
  bool running = false;
  std::optional<ConnectionCheckRunResult> result;
  std::string report;
  bool copied = false;

 private:
  Widget stepRow(ConnectionCheckStep step) const;
  Widgets outcome(BuildContext& context);
  // Pops the page, then calls fn.
  void popThen(BuildContext& context, std::function<void()> fn);

  bool started_ = false;
};

std::string connectionCheckStepTitle(ConnectionCheckStep step);
std::string connectionCheckVerdictKey(ConnectionVerdict verdict);
std::optional<std::string> connectionCheckAdviceKey(ConnectionCheckAdvice advice);
std::optional<std::string> connectionCheckAdviceAction(ConnectionCheckAdvice advice);

// The probes of one run from the opener's (the live ones; tests put in scripted ones).
struct ConnectionCheckPageSeams {
  Seam<ConnectionProbes(ConnectionCheckProbes)> probes;
  ConnectionCheckPageSeams();
  static void resetForTest();
};
ConnectionCheckPageSeams& connectionCheckPageSeams();

Widget MakeConnectionCheckPage(ConnectionCheckPageArgs args);
// Registers the page under "Connection Check".
void installConnectionCheckPages(PageRegistry& pages);

}  // namespace quelvo
