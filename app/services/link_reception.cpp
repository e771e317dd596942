/*
 * Collects links from command lines and hands them to a single subscriber. attach() stores the
 * entry arguments and listens on the channel; each message goes through onCommandLine(), which
 * picks out a link, and deliver(), which calls the subscriber or buffers the link until there is
 * one. The entry arguments' own link is read separately through initialLink(), which consumes
 * nothing.
 */
#include "services/link_reception.h"

#include <utility>

#include "channels/binary_messenger.h"
#include "channels/channel_names.h"
#include "channels/method_channel.h"
#include "foundation/log.h"
#include "services/links/incoming_link_uri.h"

namespace quelvo {
namespace {

constexpr Logger kLinkReceptionLog("LINKS");
// More than any launch needs; a flood of buffered links before the start is cut here.
constexpr std::size_t kLinkReceptionBufferLimit = 16;

LinkReception*& linkReceptionSlot() {
  static LinkReception* slot = new LinkReception();
  return slot;
}

}  // namespace

LinkReception& LinkReception::instance() { return *linkReceptionSlot(); }

void LinkReception::resetForTest() {
  delete linkReceptionSlot();
  linkReceptionSlot() = new LinkReception();
}

bool LinkReception::isLink(const std::string& text) {
  if (text.empty() || text.size() > kIncomingLinkMaxLength) return false;
  const auto uri = IncomingLinkUri::parse(text);
  if (!uri) return false;
  return uri->scheme == "quelvovpn" || uri->scheme == "quelvoconnect" || uri->scheme == "https" ||
         uri->scheme == "http";
}

std::optional<std::string> LinkReception::linkFromArgs(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '-') continue;
    if (!isLink(arg)) {
      // The scheme only: a link carries bearer values (tokens, codes).
      if (!arg.empty()) kLinkReceptionLog.info("argument is no link, dropped");
      return std::nullopt;
    }
    const auto uri = IncomingLinkUri::parse(arg);
    kLinkReceptionLog.info("link received ({})", uri ? uri->scheme : std::string("?"));
    return arg;
  }
  return std::nullopt;
}

void LinkReception::attach(BinaryMessenger& messenger, std::vector<std::string> entryArgs) {
  setEntryArgs(std::move(entryArgs));
  MethodChannel(messenger, kGtkApplicationChannel).setMethodCallHandler([](const MethodCall& call) {
    if (call.method != kCommandLineMethod) return readyTask(MethodResult::notImplemented());
    LinkReception::instance().onCommandLine(stringsOf(call.arguments));
    return readyTask(MethodResult::success());
  });
}

void LinkReception::setEntryArgs(std::vector<std::string> entryArgs) {
  entryArgs_ = std::move(entryArgs);
  repeatDropped_ = false;
}

void LinkReception::onCommandLine(std::optional<std::vector<std::string>> args) {
  if (!args) {
    if (onError_) onError_("command line without arguments");
    return;
  }
  // The first frame's copy of the entry arguments; a later launch may arrive before it.
  if (!repeatDropped_ && *args == entryArgs_) {
    // One match uses this up: the same arguments arriving a second time count as a real launch and
    // are delivered.
    repeatDropped_ = true;
    return;
  }
  if (auto link = linkFromArgs(*args)) deliver(std::move(*link));
}

void LinkReception::deliver(std::string link) {
  if (onLink_) {
    // A copy: the subscriber may replace itself while it runs.
    OnLink onLink = onLink_;
    onLink(std::move(link));
    return;
  }
  // A full buffer keeps the oldest links: the 17th is dropped.
  if (buffered_.size() < kLinkReceptionBufferLimit) buffered_.push_back(std::move(link));
}

Task<std::optional<std::string>> LinkReception::initialLink() const {
  return readyTask(linkFromArgs(entryArgs_));
}

Subscription LinkReception::subscribe(OnLink onLink, OnError onError) {
  // The counter is shared by the instances that resetForTest() swaps. A subscription from before a
  // reset holds, say, 1 and the next one gets 2, so ending the old one leaves the new subscriber
  // in place.
  static int subscriptions = 0;
  const int generation = ++subscriptions;
  generation_ = generation;
  onLink_ = std::move(onLink);
  onError_ = std::move(onError);
  // Emptied before the first delivery: a subscriber that calls subscribe() again while the loop
  // runs must find no links here, or they would be delivered twice.
  std::vector<std::string> waiting = std::move(buffered_);
  buffered_.clear();
  for (std::string& link : waiting) deliver(std::move(link));
  return Subscription([generation] {
    LinkReception& reception = LinkReception::instance();
    if (reception.generation_ != generation) return;
    reception.onLink_ = nullptr;
    reception.onError_ = nullptr;
  });
}

}  // namespace quelvo
