#pragma once
// Snack bars: a host above the page content shows at most one at a time; a new one replaces the
// shown one, or with showQueued waits its turn. Each closes after its duration, by its action, its
// close icon, a sideways swipe or the host, and its controller answers why.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "widgets/animation.h"

namespace quelvo {

enum class SnackBarClosedReason { timeout, action, dismiss, swipe, remove, hide, replaced };

struct SnackBarAction {
  std::string label;
  std::function<void()> onPressed;
};

struct SnackBarOptions {
  Key key;  // also what showQueued recognises a repeat by
  std::string message;
  Widget content;  // replaces message
  Duration duration{4000};
  std::optional<SnackBarAction> action;
  bool showCloseIcon = false;
  std::string closeLabel = "Close";
  std::optional<Color> background;
};

struct SnackBarEntry;

class SnackBarController {
 public:
  SnackBarController() = default;
  explicit SnackBarController(std::shared_ptr<SnackBarEntry> e) : entry_(std::move(e)) {}
  void close(SnackBarClosedReason reason = SnackBarClosedReason::dismiss) const;
  bool isOpen() const;
  // Completes with the reason once it closes.
  Task<SnackBarClosedReason> closed() const;

 private:
  std::shared_ptr<SnackBarEntry> entry_;
};

class SnackBarHostWidget : public StatefulWidget {
 public:
  Widget child;
  bool root = false;
  std::unique_ptr<StateBase> createState() const override;
};
// Wraps the page content; root makes it the one rootSnackBars() answers.
Widget SnackBarHost(Widget child, bool root = false, Key key = {});

class SnackBarHostState : public State<SnackBarHostWidget> {
 public:
  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  SnackBarController show(SnackBarOptions options);
  // Waits until the shown one closes; a key already shown or queued answers that one instead.
  // added, when given, tells whether this call queued a new one.
  SnackBarController showQueued(SnackBarOptions options, bool* added = nullptr);
  // Takes the shown one away at once.
  void removeCurrent(SnackBarClosedReason reason = SnackBarClosedReason::remove);
  // Lets the shown one slide away.
  void hideCurrent();
  bool showing() const;
  std::optional<SnackBarOptions> currentOptions() const;

  // Framework internals.
  void closeEntry(const std::shared_ptr<SnackBarEntry>& e, SnackBarClosedReason reason,
                  bool animate);

 private:
  Widget buildBar(BuildContext& context, const std::shared_ptr<SnackBarEntry>& e);
  std::shared_ptr<SnackBarEntry> makeEntry(SnackBarOptions options);
  void start(const std::shared_ptr<SnackBarEntry>& e);
  std::shared_ptr<SnackBarEntry> current_;
  std::vector<std::shared_ptr<SnackBarEntry>> queue_;
  std::vector<std::shared_ptr<SnackBarEntry>> leaving_;
};

SnackBarHostState* snackBarsOf(BuildContext& context);
SnackBarHostState* rootSnackBars();

// Controls that a snack bar must not cover (a page's bottom actions): while this is shown, the
// bars of every host float above it.
Widget SnackBarKeepClear(Widget child, Key key = {});

}  // namespace quelvo
