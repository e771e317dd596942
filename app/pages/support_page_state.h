/*
 * Holds what one support page shows: the new-message form, the last send and list results, and the
 * reply and resolve state by ticket number. The view builds from these fields and starts _send,
 * _loadList, _sendReply, _resolve and _open from its buttons. _pageAccountCurrent ties the content
 * to one account: once it is no longer current, build draws the title bar alone and queues
 * _accountChanged for after the frame.
 */
#pragma once
// The support page's state, shared by its logic and its view.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "pages/support_page.h"
#include "services/my_api/account_request_scope.h"
#include "services/support_tickets.h"
#include "widgets/lifecycle.h"
#include "widgets/text_field.h"

namespace quelvo {

class Route;

// Whose page this is: with a token, while the scope taken then is current; without one, while
// there is still none and the account revision is unchanged.
struct SupportPageCapture {
  std::optional<AccountRequestScope> scope;
  int64_t revision = 0;
  static SupportPageCapture take();
  bool current() const;
};

// A failure as shown: whose it was and a fresh serial, so each one reports once.
struct SupportOccurrence {
  SupportPageCapture current;
  int64_t serial = 0;
};

enum class SupportResolveState { applying, busy, failed };

class SupportPageState : public State<SupportPage> {
 public:
  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  Task<void> _loadList();
  Task<void> _send();
  Task<void> _sendReply(std::string number);
  Task<void> _resolve(std::string number);
  Task<void> _open(std::string link, std::string channel);
  void _toggleReply(const std::string& number);
  void _accountChanged();
  std::string _emailLink() const;
  std::string _telegramLink() const;
  std::string _replyText(const std::string& repliedTo, const SupportSendResult& result) const;
  const SupportTicket* _shownTicket(const std::string& number) const;

  TextEditingController _message;
  SupportCategory _category = SupportCategory::connection;
  std::optional<std::string> _requestId;
  bool _sending = false;
  std::optional<SupportOccurrence> _emptyError;
  int64_t _serial = 0;
  SupportPageCapture _pageAccountCurrent;
  int64_t _nextToken = 0;
  std::optional<int64_t> _loadToken, _sendToken, _replyToken;
  std::map<std::string, int64_t> _resolveTokens;
  std::optional<SupportSendResult> _lastSend;
  std::optional<SupportListResult> _lastList;
  bool _loading = false;
  bool _stale = false;
  bool _foreground = true;
  std::set<std::string> _newReplies;
  std::map<std::string, SupportResolveState> _resolveStates;
  std::map<std::string, SupportOccurrence> _resolveErrors;
  std::optional<std::string> _openComposer;
  // One controller serves the reply field of whichever card is open. _openComposer holds at most
  // one ticket number, so two tickets do not edit it at once.
  TextEditingController _replyInput;
  std::optional<std::string> _replyRequestId;
  bool _replySending = false;
  struct LastReply {
    std::string number;
    SupportSendResult result;
    SupportOccurrence occurrence;
  };
  std::optional<LastReply> _lastReply;

 private:
  int64_t _token() { return ++_nextToken; }
  // Captures the account at the moment of the failure along with the next serial: the first is 1,
  // the second 2. The view uses the serial as the notice's identity, so the same failure happening
  // twice counts as two notices.
  SupportOccurrence _occurrence() { return {SupportPageCapture::take(), ++_serial}; }
  bool _routeCurrent() const;
  // A task can finish after the page has left the tree, so mounted() is tested before setState is
  // called.
  void _refresh() {
    if (mounted()) setState();
  }
  void _tick();
  void _lifecycleChanged(LifecycleState state);
  void _unfocus();
  Widget _form();
  Widget _outcome();
  Widget _tickets();
  Widget _ticketCard(const SupportTicket& ticket);
  Widget _fallbackRow();
  Widget _inlineError(const std::string& key, const std::string& reason,
                      const SupportOccurrence& occurrence, std::string text = {});

  std::vector<Subscription> subscriptions_;
  Subscription lifecycle_;
  TimerHandle timer_;
  bool accountCheckQueued_ = false;
};

}  // namespace quelvo
