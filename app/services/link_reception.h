#pragma once
// The desktop's link reception: the link the program was started with and the links of later
// launches, both taken from the first argument that is not a flag of each command line the runner
// sends on "gtk/application". The runner sends the first launch's arguments again at the first
// frame; that repeat is dropped once. Only absolute URIs of the product's schemes and the web are
// links: a bare word, a path or another scheme on the command line never reaches a handler.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/task.h"

namespace quelvo {

class BinaryMessenger;

inline constexpr std::size_t kIncomingLinkMaxLength = 4096;

class LinkReception {
 public:
  using OnLink = std::function<void(std::string link)>;
  using OnError = std::function<void(std::string error)>;

  static LinkReception& instance();

  // The first argument not beginning with "-", when it is a link; none for an empty one.
  static std::optional<std::string> linkFromArgs(const std::vector<std::string>& args);
  // Absolute (GUri), with the scheme quelvovpn, quelvoconnect, http or https, at most
  // kIncomingLinkMaxLength bytes.
  static bool isLink(const std::string& text);

  // The entry's arguments (program name dropped) and the channel the runner sends them on.
  void attach(BinaryMessenger& messenger, std::vector<std::string> entryArgs);
  // The entry's arguments without a channel (tests).
  void setEntryArgs(std::vector<std::string> entryArgs);
  // One "command-line" message's arguments; none: a message that carried no string list.
  void onCommandLine(std::optional<std::vector<std::string>> args);

  Task<std::optional<std::string>> initialLink() const;
  // Later links, in arrival order; those that came before the first subscriber are handed to it.
  // One subscriber at a time: a new one replaces the last.
  Subscription subscribe(OnLink onLink, OnError onError);

  static void resetForTest();

 private:
  void deliver(std::string link);

  std::vector<std::string> entryArgs_;
  bool repeatDropped_ = false;
  std::vector<std::string> buffered_;
  OnLink onLink_;
  OnError onError_;
  int generation_ = 0;
};

}  // namespace quelvo
