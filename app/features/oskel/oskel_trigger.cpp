/*
 * Draws the launcher pill with its unread badge and turns taps into opening or closing the
 * assistant's panel. The state keeps no copy of the data: it listens to the controller and the
 * voice engine, and each rebuild reads open, busy and unread afresh from the controller. A tap
 * goes the other way, through the controller's toggle, then records an opening and starts the
 * history load if it is still due.
 */
#include "features/oskel/oskel_trigger.h"

#include "features/oskel/oskel_controller.h"
#include "features/oskel/oskel_voice.h"
#include "features/oskel/oskel_workspace.h"
#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/buttons/pressable.h"
#include "widgets/logos/oskel_avatar.h"
#include "widgets/repaint_boundary.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

class OskelTriggerState;

class OskelTrigger : public StatefulOf<OskelTrigger, OskelTriggerState> {
 public:
  std::string typeName() const override { return "OskelTrigger"; }
};

constexpr Color kOskelTriggerFrom = Color::rgb(0x3A2FB8);
constexpr Color kOskelTriggerTo = Color::rgb(0x7B3FE4);
constexpr Color kOskelBadgePink = Color::rgb(0xFF4FA3);
constexpr Color kOskelBadgeViolet = Color::rgb(0x8B5CF6);
constexpr Color kOskelBadgeRim = Color::rgb(0x0B1020);

// The badge is at least 20 by 20, so a single digit sits in a circle; the side padding lets "9+"
// widen it into a stadium. The caller passes counts above 0.
Widget oskelUnreadBadge(int count) {
  return ConstrainedBox(
      {.minWidth = 20,
       .minHeight = 20,
       .child = Container(
           {.key = Key("oskel_unread_badge"),
            .padding = EdgeInsets::symmetric(6, 0),
            .decoration =
                BoxDecoration{
                    .gradient = Gradient::linear(Alignment::topLeft(), Alignment::bottomRight(),
                                                 {{0, kOskelBadgePink}, {1, kOskelBadgeViolet}}),
                    .border = {2, kOskelBadgeRim},
                    .stadium = true,
                    .shadows = {BoxShadow{.color = kOskelBadgeViolet.withOpacity(0.45),
                                          .blur = 8}}},
            .alignment = Alignment::center(),
            .child = Text(oskelBadgeText(count), {.style = {.size = 11,
                                                            .weight = FontWeight::extraBold,
                                                            .color = Colors::white,
                                                            .height = 1}})})});
}

class OskelTriggerState : public State<OskelTrigger> {
 public:
  void initState() override {
    // Both callbacks capture this, so the subscriptions are members and are dropped in dispose.
    controller_ = oskelController().addListener([this] { _changed(); });
    voice_ = oskelVoice().addListener([this] { _changed(); });
  }
  void dispose() override {
    controller_.reset();
    voice_.reset();
  }

  Widget build(BuildContext&) override {
    const OskelController& c = oskelController();
    // An open panel hides the count even if the controller still holds one: 3 unread replies show
    // "3" while closed and no badge while open.
    const int shown = c.isOpen ? 0 : c.unreadReplies;
    // The spoken label says that there are new replies but not how many; the number is only in the
    // badge's text.
    const std::string label = shown >= 1 ? "Ask Oskel. " + oskelBadgeLabel() : "Ask Oskel";
    // This name goes into the icon's key alone, giving "oskel_trigger_arrow_upward" or
    // "oskel_trigger_auto_awesome". It has to follow the same open test as the icon chosen below,
    // or key and picture disagree.
    const std::string icon = c.isOpen ? "arrow_upward" : "auto_awesome";
    const BoxDecoration face{
        .gradient = Gradient::linear(Alignment::centerLeft(), Alignment::centerRight(),
                                     {{0, kOskelTriggerFrom}, {1, kOskelTriggerTo}}),
        .border = {1, Colors::white.withOpacity(0.18)},
        .stadium = true};
    // The face and the words keep surfaces of their own: the orb's frames composite them rather
    // than fill the gradient and lay out the words again under the orb.
    Widget pill = Stack(
        {PositionedFill(RepaintBoundary(DecoratedBox(face))),
         Container(
             {.height = 48,
              .padding = EdgeInsets::symmetric(14, 0),
              .child = Row(
                  {oskelAvatar({.key = Key("oskel-trigger-avatar"),
                                .size = 32,
                                .animate = true,
                                .state = c.busy ? OskelOrbitState::think : OskelOrbitState::idle}),
                   RepaintBoundary(Text(
                       "Ask Oskel",
                       {.style = {.size = 15, .weight = FontWeight::bold, .color = Colors::white},
                        .maxLines = 1})),
                   Icon(c.isOpen ? app_icons::arrowUpward : app_icons::autoAwesome,
                        {.key = Key("oskel_trigger_" + icon), .size = 15, .color = Colors::white})},
                  {.mainAxisSize = MainAxisSize::min, .spacing = 8})})});
    // The padding of 5 above and 3 at the right leaves room around the pill, so the badge in the
    // stack's corner overlaps the pill's edge and stays within the stack's bounds.
    Widgets layers{Padding(EdgeInsets::only(0, 5, 3, 0), pill)};
    if (shown > 0)
      layers.push_back(Positioned({.top = 0, .right = 0, .child = oskelUnreadBadge(shown)}));
    // The expanded flag tells assistive technology whether the panel is open, which the label does
    // not say.
    return Semantics({.role = SemanticsRole::button,
                      .label = label,
                      .expanded = c.isOpen,
                      .child = Pressable({.key = Key("oskel-trigger"),
                                          .onPressed = [] { oskelTriggerTap(); },
                                          .focusRadius = 24,
                                          .label = label,
                                          .child = Stack(std::move(layers))})});
  }

  // A static method, so the tap handler holds no pointer to this state and works on the
  // process-wide controller alone.
  static void oskelTriggerTap() {
    OskelController& c = oskelController();
    c.toggle();
    // Read after the toggle, so this is the new state: openings are recorded, closings are not.
    if (c.isOpen)
      AppActionEvents::send("oskel_opened",
                            {{"via", "button"}, {"screen", oskelRouteObserver().screen}});
    // The test is on loaded, not on isOpen, so a tap that closes the panel also starts the load if
    // the history is not there yet. Signed out, nothing is loaded.
    if (MyAPI::auth() && !c.loaded) spawn(c.load(), "oskel load");
  }

 private:
  void _changed() {
    // A notification can arrive while the state is not in the tree, when it must not ask for a
    // rebuild.
    if (mounted()) setState();
  }
  Subscription controller_, voice_;
};

}  // namespace

// 9 gives "9" and 10 gives "9+", so the text is never longer than two characters for the counts
// shown.
std::string oskelBadgeText(int count) { return count < 10 ? std::to_string(count) : "9+"; }

std::string oskelBadgeLabel() {
  const std::string text = tr("oskel_badge_unread");
  // A translation equal to its key is taken as missing, and the English text stands in so that the
  // raw key is not read out.
  return text == "oskel_badge_unread" ? "New replies from Oskel" : text;
}

Widget MakeOskelTrigger() { return make<OskelTrigger>(); }

}  // namespace quelvo
