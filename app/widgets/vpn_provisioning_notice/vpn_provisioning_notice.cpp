/*
 * Shows a banner that sets the time a service's set-up has taken against the expected wait, and
 * switches to an error look with a support button once it is overdue. The state owns a
 * ProvisioningClock that calls back to rebuild it; each build reads the elapsed and expected times
 * from that clock and picks its rows from them. The button turns the wait into a translated
 * message and starts a coroutine that looks for a channel to send it through.
 */
#include "widgets/vpn_provisioning_notice/vpn_provisioning_notice.h"

#include <glib.h>

#include "foundation/log.h"
#include "localization/translations.h"
#include "platform/url_launcher.h"
#include "services/assistant_draft.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/uri_component.h"
#include "services/quelvo_outbound_links.h"
#include "services/server_config_timer.h"
#include "utils/tv_device.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/controls.h"
#include "widgets/home/provisioning_clock.h"
#include "widgets/notice_impression.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

class VpnProvisioningNoticeState;

class VpnProvisioningNoticeWidget
    : public StatefulOf<VpnProvisioningNoticeWidget, VpnProvisioningNoticeState> {
 public:
  explicit VpnProvisioningNoticeWidget(VpnProvisioningNoticeOptions o) : o(std::move(o)) {}
  VpnProvisioningNoticeOptions o;
  std::string typeName() const override { return "VpnProvisioningNotice"; }
};

constexpr Logger kVpnProvisioningNoticeLog("PROVISIONING", "⚠️");

constexpr Color kHeadline = Color::argb(0xFFFDEC57);

// The cast drops the fraction: 59.9 seconds count as 59.
int64_t wholeSeconds(Duration d) {
  return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

// Owns the clock from initState() to dispose(). The other methods use it without a null check, so
// they must run between those two.
class VpnProvisioningNoticeState : public State<VpnProvisioningNoticeWidget> {
 public:
  void initState() override {
    // The callback holds a bare this, so the clock must not outlive the state; dispose() destroys
    // it for that reason.
    clock_ = std::make_unique<ProvisioningClock>([this] { setState(); });
    clock_->start(inputs());
  }
  // Hands the clock the options of the current widget; without this it would go on with the inputs
  // it was started with.
  void didUpdateWidget(const VpnProvisioningNoticeWidget&) override { clock_->update(inputs()); }
  void dispose() override { clock_.reset(); }

  Widget build(BuildContext&) override {
    const auto& o = widget().o;
    const std::optional<Duration> elapsed = clock_->elapsed();
    const Duration eta = clock_->_eta();
    // Decided once per build, so that the rows, the reason and the severity below agree even if
    // the wait runs out in between.
    const bool overdue = _overdue();
    Widgets column{Text(o.message, {.key = Key("vpn-provisioning-message"),
                                    .style = {.size = 12.0, .color = kHeadline},
                                    .align = TextAlign::center})};
    if (overdue) {
      column.push_back(SizedBox(0, 4));
      // The elapsed time can be empty here, because _overdue() may decide from the record alone.
      // The overdue threshold then stands in as the wait shown.
      column.push_back(
          Text(tr("vpn_provisioning_overdue",
                  {{"wait", formatProvisioningWait(elapsed.value_or(clock_->_overdueAfter()))}}),
               {.key = Key("vpn-provisioning-overdue"),
                .style = {.size = 12.0, .color = app_colors::errorText},
                .align = TextAlign::center}));
    } else if (eta.count() > 0) {
      column.push_back(SizedBox(0, 4));
      column.push_back(Text(tr("vpn_provisioning_eta", {{"wait", formatProvisioningWait(eta)}}),
                            {.key = Key("vpn-provisioning-eta"),
                             .style = {.size = 12.0, .color = app_colors::muted},
                             .align = TextAlign::center}));
    }
    if (!overdue && elapsed) {
      std::optional<double> value;
      // The test is on whole seconds, not on the duration: an expected wait of under a second
      // counts as 0 here and would otherwise be a divisor of zero. In that case the bar gets no
      // value. With 300 of 900 seconds gone the value is about 0.33, and past the expected wait it
      // stays at 1 until the notice becomes overdue.
      if (const int64_t etaSeconds = wholeSeconds(eta); etaSeconds > 0) {
        value = std::clamp(static_cast<double>(wholeSeconds(*elapsed)) / etaSeconds, 0.0, 1.0);
      }
      column.push_back(SizedBox(0, 8));
      column.push_back(ClipRounded(BorderRadius::circular(2),
                                   ProgressBar({.key = Key("vpn-provisioning-progress"),
                                                .value = value,
                                                .color = kHeadline,
                                                .trackColor = app_colors::noticeTile,
                                                .thickness = 3})));
      column.push_back(SizedBox(0, 4));
      column.push_back(Text(tr("vpn_provisioning_elapsed",
                               {{"time", ServerConfigTimer::formatTime(wholeSeconds(*elapsed))}}),
                            {.key = Key("vpn-provisioning-elapsed"),
                             .style = {.size = 11.0, .color = brand::mutedLight},
                             .align = TextAlign::center}));
    }
    if (overdue) {
      column.push_back(SizedBox(0, 6));
      column.push_back(Center(TextButton({.key = Key("vpn-provisioning-support-button"),
                                          .label = tr("vpn_provisioning_contact_support"),
                                          .onPressed = [this] { _contactSupport(); },
                                          .background = app_colors::noticeTile,
                                          .foreground = Colors::white,
                                          .height = 30,
                                          .textStyle = {.size = 12.0}})));
    }
    return NoticeImpression(
        {.key = o.key,
         .reason = overdue ? "vpn_provisioning_overdue" : "vpn_provisioning_pending",
         .severity = overdue ? "error" : "warning",
         .presentation = "banner",
         .serviceId = o.serviceId,
         .child =
             Padding(EdgeInsets::symmetric(16, 6),
                     Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .mainAxisSize = MainAxisSize::min}))});
  }

  // A provisioning record decides alone, against the wall clock. Without one the elapsed time is
  // compared with the clock's threshold, which itself counts as overdue; while no elapsed time is
  // known the answer is false.
  bool _overdue() const {
    const auto& record = widget().o.provisioning;
    if (record) return record->isOverdueAt(scheduler().wallNow());
    const auto e = clock_->elapsed();
    return e && *e >= clock_->_overdueAfter();
  }

  // Reads the elapsed time at the tap, so the message may state a longer wait than the last build
  // showed. The coroutine gets the finished text by value and uses nothing of this state, so it
  // can go on after the notice is gone.
  void _contactSupport() {
    const auto e = clock_->elapsed();
    spawn(contactProvisioningSupport(provisioningSupportMessage(
              widget().o.serviceId, e.value_or(clock_->_overdueAfter()))),
          "provisioning support");
  }

 private:
  // Built afresh from the widget on each call, so start() and update() get their inputs in the
  // same way.
  ProvisioningClockInputs inputs() const {
    const auto& o = widget().o;
    return {.serviceId = o.serviceId, .record = o.provisioning, .onReached = o.onWaitPassed};
  }

  std::unique_ptr<ProvisioningClock> clock_;
};
}  // namespace

std::string formatProvisioningWait(Duration wait) {
  const int64_t seconds = std::max<int64_t>(0, wholeSeconds(wait));
  // These are totals, not remainders: each branch below subtracts the larger unit again. 93600
  // seconds are 1 day and 26 hours in total, shown as 26 - 24 = 2 hours after the day.
  const int64_t days = seconds / 86400, hours = seconds / 3600, minutes = seconds / 60;
  const std::string d = tr("vpn_provisioning_days_short"), h = tr("sharing_hours_short"),
                    m = tr("sharing_minutes_short");
  if (days >= 1) {
    // At most two units are shown and the rest is dropped, so a zero second unit is left out:
    // 88200 seconds, a day and 30 minutes, show as one day alone. Under a minute the result is 0
    // minutes.
    if (hours == days * 24) return std::to_string(days) + " " + d;
    return std::to_string(days) + " " + d + " " + std::to_string(hours - 24 * days) + " " + h;
  }
  if (hours >= 1) {
    if (minutes == hours * 60) return std::to_string(hours) + " " + h;
    return std::to_string(hours) + " " + h + " " + std::to_string(minutes - 60 * hours) + " " + m;
  }
  return std::to_string(minutes) + " " + m;
}

Widget VpnProvisioningNotice(VpnProvisioningNoticeOptions options) {
  return make<VpnProvisioningNoticeWidget>(std::move(options));
}

std::string provisioningSupportMessage(const std::string& serviceId, Duration wait) {
  return tr("vpn_provisioning_support_message",
            {{"service", serviceId}, {"wait", formatProvisioningWait(wait)}});
}

// Tries one channel after another and stops at the first that takes the message. Exceptions from
// opening the links are logged and not passed on, so a failed messenger link still leads to the
// mail attempt.
Task<void> contactProvisioningSupport(std::string message) {
  // Outside TV mode the assistant's draft is the whole job; the links below are reached in TV mode
  // only.
  if (!TvDevice::active()) {
    assistantDraftSeams().openWithDraft(message);
    co_return;
  }
  const ContactLinks& contacts = EndpointConfig::current().contacts;
  if (!contacts.supportBot.empty()) {
    const std::string bot = contacts.supportBot;
    // The text joins a query the address already has with "&", or else starts one with "?".
    const std::string link = bot + (bot.find('?') == std::string::npos ? "?" : "&") +
                             "text=" + encodeUriSegment(message);
    try {
      Task<bool> launching = launchUrl(link, LaunchMode::externalApplication);
      // Only a launch that reports true ends here; false falls through to mail just as an
      // exception does.
      if (co_await launching) co_return;
    } catch (const std::exception& e) {
      kVpnProvisioningNoticeLog.warn("Telegram support link failed: {}", e.what());
    }
  }
  if (contacts.supportEmail.empty()) co_return;
  // Subject and body are encoded separately, so that an "&" within the translated text does not
  // begin a new field.
  const std::string mail = "mailto:" + contacts.supportEmail +
                           "?subject=" + encodeUriSegment(tr("support")) +
                           "&body=" + encodeUriSegment(message);
  try {
    // Mail goes out only where something here handles mail links.
    auto launcher = platformService<UrlLauncher>();
    if (!launcher) co_return;
    Task<bool> asking = launcher->canLaunch(mail);
    if (!co_await asking) co_return;
    Task<bool> mailing = launchUrl(mail, LaunchMode::externalApplication);
    // Mail is the last channel, so the result of the launch changes nothing and is not read.
    co_await mailing;
  } catch (const std::exception& e) {
    kVpnProvisioningNoticeLog.warn("Mail support link failed: {}", e.what());
  }
}

}  // namespace quelvo
