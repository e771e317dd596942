#pragma once
// Tabs: a controller holding the selected index, a bar of labelled tabs (a tap or the arrow keys
// switch) and a view showing only the selected tab's content, so hidden tabs are neither in the
// focus order nor in the accessibility tree.
//
//   TabController tabs(3);
//   Column({TabBar({.controller = &tabs, .tabs = {"Invite", "Rewards", "History"}}),
//           Expanded(TabView({.controller = &tabs, .children = {invite, rewards, history}}))})
#include <functional>
#include <map>
#include <string>

#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "widgets/element.h"

namespace quelvo {

constexpr Duration kTabSwitchDuration{300};

class TabController : public ChangeNotifier {
 public:
  explicit TabController(int length, int initial = 0);
  int index() const { return index_; }
  int length() const { return length_; }
  // Selects i at once; the settled listeners hear i once the switch (kTabSwitchDuration) ends
  // (a switch started before that replaces it, and only the last one is heard).
  void animateTo(int i);
  bool switching() const { return settle_.active(); }
  [[nodiscard]] Subscription addSettledListener(std::function<void(int index)> listener);

 private:
  int length_, index_;
  ScopedTimer settle_;
  std::map<int, std::function<void(int)>> settled_;
  int nextListener_ = 0;
};

struct TabBarOptions {
  Key key;  // each tab's key is "<key>-<index>" ("tab-<index>" without one)
  Borrowed<TabController> controller;
  std::vector<std::string> tabs;
};
Widget TabBar(TabBarOptions options);

struct TabViewOptions {
  Key key;
  Borrowed<TabController> controller;
  Widgets children;
};
Widget TabView(TabViewOptions options);

}  // namespace quelvo
