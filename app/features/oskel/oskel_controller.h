#pragma once
// OskelController: the process-wide model of the conversation with the assistant. It holds the
// current account's messages, the local view of every proposed action, whether the panel is
// open, the replies that arrived while it was closed, a draft handed in by other screens and the
// error to show, and talks to the assistant's endpoints. Every operation captures the
// conversation generation and an account scope before its first wait and ends silently (no
// error, `busy` untouched) once either moved on.
#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "features/oskel/oskel_models.h"
#include "foundation/notifier.h"
#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/my_api.h"

namespace quelvo {

inline constexpr size_t kOskelLongestMessageBytes = 8000;
inline constexpr const char* kOskelHistoryPage = "history?limit=50";
inline constexpr size_t kOskelLargestExportBytes = 10485760;
inline constexpr size_t kOskelMostExportCursors = 2000;
inline constexpr std::array<std::chrono::seconds, 3> kOskelPostRetryWaits = {
    std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4)};
inline constexpr const char* kOskelExportUrl = "/api/assistant/history/export";

// The checkout facts of an account, read by the workspace; none when they cannot be read.
using OskelCheckoutReader = std::function<Task<std::optional<OskelCheckoutContext>>(
    AccountRequestScope scope, std::function<bool()> isCurrent)>;
// The tunnel's state sent with a message; none sends no "client_state".
using OskelClientStateProvider = std::function<Task<std::optional<nlohmann::ordered_json>>()>;

class OskelController : public ChangeNotifier {
 public:
  explicit OskelController(OskelCheckoutReader readCheckoutContext = {});

  // ---- state ----
  std::vector<OskelMessage> messages;
  std::map<std::string, OskelAction> localActions;
  std::map<std::string, nlohmann::json> actionResults;
  std::set<std::string> uncertainActionIds;
  std::map<std::string, int64_t> uncertainRevisions;
  bool isOpen = false;
  bool busy = false;
  bool loaded = false;
  std::optional<std::string> errorKey;
  std::optional<int64_t> errorRevision;
  int64_t errorSerial = 0;
  std::optional<std::string> nextCursor;
  bool canExportHistory = false;
  std::optional<nlohmann::ordered_json> pendingRequest;
  int64_t _generation = 0;
  int64_t _localOperation = 0;
  int unreadReplies = 0;
  std::optional<OskelCheckoutContext> checkoutContext;
  std::optional<bool> _checkoutFieldsAccepted;

  // ---- operations ----
  void toggle();
  // Opens the panel with `text` as the composer's draft (nothing for a blank text).
  void openWithDraft(std::string text);
  std::optional<std::string> takeDraft();
  // True when a reply was received.
  Task<bool> send(std::string text, std::string locale, std::string screen,
                  OskelClientStateProvider clientState = {});
  Task<void> load(bool older = false);
  // The action's result object; none when refused or failed.
  Task<std::optional<nlohmann::json>> act(OskelAction action, bool cancel = false);
  Task<std::optional<OskelCheckoutContext>> resolveCheckout(
      std::optional<AccountRequestScope> accountScope = std::nullopt, OwnerTest isCurrent = {});
  void showError(std::string key);
  // The whole history as a JSON document; throws OskelFormatError when it cannot be had.
  Task<std::string> exportHistory();
  Task<void> clear();
  void reset();
  // Runs a connect, disconnect or protocol switch here: "processing" while the run owns the action
  // (the conversation and the local operation unchanged), then completed or failed with the
  // failure key ("oskel_vpn_action_failed" by default and for an error) and its outcome queued.
  // True when the run succeeded and was recorded.
  using LocalRun = std::function<Task<bool>(std::function<bool()> guard)>;
  Task<bool> actLocal(OskelAction action, LocalRun run, std::function<bool()> originGuard,
                      std::function<std::optional<std::string>()> failureKey = {});
  // Marks an action completed here and queues its outcome for the backend.
  void completeLocal(const OskelAction& action,
                     std::optional<AccountRequestScope> accountScope = std::nullopt);
  // Posts the queued outcomes of local actions, one at a time; a running flush is shared.
  Task<void> flushLocalResults();
  // Completes the pending or failed connects that a connected tunnel answers (a connect naming
  // another service than the connected one stays); it never starts a tunnel.
  Task<void> autoConfirmDeviceActions(bool vpnConnected,
                                      std::optional<std::string> connectedServiceId,
                                      AccountRequestScope scope);

  // The action as shown and acted on: its local view, else the copy in its message.
  OskelAction actionView(const OskelAction& action) const;
  bool hasPendingLocalResult(const std::string& actionId) const;
  const std::optional<AccountRequestScope>& pendingRequestScope() const {
    return _pendingRequestScope;
  }
  void setCheckoutReader(OskelCheckoutReader reader) { _readCheckoutContext = std::move(reader); }

  // What an operation captured before its first wait.
  struct Owner {
    Alive alive;
    const OskelController* controller = nullptr;
    int64_t generation = 0;
    AccountRequestScope scope;
    int64_t revision = 0;
    // `_scopeCurrent`: the controller lives, the generation is unchanged, the scope current.
    bool holds() const;
  };

 private:
  struct CheckoutRead {
    uint64_t id = 0;
    Task<std::optional<OskelCheckoutContext>> task;
  };

  Owner _capture() const;
  void _record(const Owner& owner, const std::string& key);
  // An operation starts: busy, with the last error cleared, and the listeners told.
  void _begin();
  void _finish(const Owner& owner);
  // `_ownedTransport`: one assistant request bound to the owner's scope and guard.
  Task<nlohmann::json> _request(Owner owner, std::string path, std::string method = "GET",
                                std::optional<nlohmann::ordered_json> data = std::nullopt);
  Task<nlohmann::json> _postMessage(Owner owner, nlohmann::ordered_json body);
  // One post of a message, its failure kept for the decision to post it again.
  struct PostAnswer {
    std::optional<nlohmann::json> reply;
    std::exception_ptr error;
  };
  Task<PostAnswer> _postCaught(Owner owner, nlohmann::ordered_json body);
  Task<bool> _send(Owner owner, std::string trimmed, std::string locale, std::string screen,
                   OskelClientStateProvider clientState);
  Task<nlohmann::ordered_json> _buildBody(Owner owner, std::string trimmed, std::string locale,
                                          std::string screen, OskelClientStateProvider clientState);
  Task<std::optional<OskelCheckoutContext>> _checkoutReadTask(uint64_t id,
                                                              AccountRequestScope scope,
                                                              std::function<bool()> current);
  void _applyHistory(const std::vector<OskelMessage>& loadedMessages, bool older);
  // Queues the outcome of an action proposed without confirmation ("error_code" only when valid).
  void _reportLocal(const OskelAction& action, const std::string& status,
                    const AccountRequestScope& scope,
                    std::optional<std::string> errorCode = std::nullopt);
  Task<void> _sendLocalResults(int64_t generation);

  // An outcome waiting to be posted; a newer one of the same action takes its place (and serial).
  struct LocalResult {
    std::string actionId;
    AccountRequestScope accountScope;
    nlohmann::ordered_json body;
    uint64_t serial = 0;
  };
  void _dropLocalResult(const std::string& actionId, uint64_t serial);

  std::optional<AccountRequestScope> _pendingRequestScope;
  std::map<std::string, std::string> _confirmRequestIds;
  std::vector<LocalResult> _pendingLocalResults;  // oldest first
  uint64_t _localResultSerial = 0;
  std::optional<Task<void>> _localFlush;
  std::optional<std::string> _draft;
  std::optional<CheckoutRead> _checkoutRead;
  std::optional<AccountRequestScope> _checkoutScope;
  uint64_t _checkoutReads = 0;
  OskelCheckoutReader _readCheckoutContext;
};

// The single instance, reading the checkout facts with oskelReadCheckoutContext; it lives as long
// as the process.
OskelController& oskelController();
void resetOskelControllerForTest();
// Puts the controller's openWithDraft behind the draft seam other screens call (scrubbed first).
void installOskelController();

// The failure's translation key (`_error`).
std::string oskelErrorKey(const std::exception_ptr& error);

}  // namespace quelvo
