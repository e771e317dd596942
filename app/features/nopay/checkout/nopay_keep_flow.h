#pragma once
// The keep flow of one trial flow object: it sells the tested route. The keep action binds a
// signed-in user's trial to the account first, a remembered test cart opens the same checkout,
// and a sign-in is asked when the sale or the bonus needs an account. One operation at a time:
// `busy` serialises them, and every wait re-checks the account scope it started under.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/nopay/checkout/nopay_binding.h"
#include "features/nopay/checkout/nopay_order_builder.h"
#include "features/nopay/flow_bc/nopay_flow_context.h"
#include "features/nopay/flow_bc/nopay_keep_host.h"
#include "features/nopay/home/nopay_engine.h"
#include "features/nopay/ui/nopay_ui_events.h"
#include "foundation/lifetime.h"
#include "foundation/notifier.h"
#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"
#include "utils/seam.h"

namespace quelvo {

// How a guest chose to sign in on the trial's sign-in sheet; this platform never offers apple.
enum class NopaySigninChoice { apple, google, email, login };
std::string toString(NopaySigninChoice choice);
// The sign-in method a choice opens (email opens sign-up, login opens sign-in).
NopayAuthMethod nopaySigninAuthMethod(NopaySigninChoice choice);

// Flow B's own wording of the sign-in sheet; the chip has its countdown filled in.
struct NopaySigninCopy {
  std::string text;
  std::string chip;
};
using NopaySigninCopyProvider = std::function<std::shared_ptr<const NopaySigninCopy>()>;

// Ends a keep operation whose account is no longer the one it started under.
class NopayAccountSuperseded : public std::exception {
 public:
  const char* what() const noexcept override { return "nopay account superseded"; }
};

// Ends a keep operation whose flow object is gone: nothing of it may be touched any more.
struct NopayKeepGone {};

// A stable name of an error's type for the trial's events.
std::string nopayErrorTypeName(const std::exception& error);

struct NopayCheckoutContext;

// What the purchase page of the tested route is opened with.
struct NopayPurchaseArgs {
  AccountRequestScope scope;
  std::function<bool()> isCurrent;
  VpnPackage package;
  std::string groupId;
  std::string cityId;
  std::optional<int> quantity;  // 2 or more
  std::vector<NopayOrderLocation> locations;
  std::shared_ptr<NopayCheckoutContext> context;
  bool trial = false;
};

// The pages and sheets the keep flow opens, installed by the trial's screens; inert until then.
struct NopayKeepSeams {
  Seam<Task<std::optional<NopaySigninChoice>>(
      BuildContext&, NopayEngine&, std::shared_ptr<const NopaySigninCopy>, NpRegisterReason)>
      signin;
  // The other-account sheet with the hint the engine remembered; true when the user chose to
  // sign in.
  Seam<Task<bool>(BuildContext&, NopayEngine&, std::optional<std::string> hint,
                  std::optional<std::string> hintKind)>
      otherAccount;
  // Pushes the login page (plain or starting a provider) or the sign-up page; ends when closed.
  Seam<Task<void>(BuildContext&, NopayAuthMethod)> authPage;
  // Pushes the purchase page; ends when it is closed.
  Seam<Task<void>(BuildContext&, NopayPurchaseArgs)> purchase;
  // The application's action events, recorded anywhere (also signed out).
  Seam<void(const std::string&, nlohmann::ordered_json)> appEvent;
};
NopayKeepSeams& nopayKeepSeams();

// How the current checkout was entered; the keep entry while idle.
struct NopayCartEntry {
  bool keep = true;
  std::string source = "nopay_keep";
  bool trial = false;
  bool oneTime = false;
  bool shared = false;
  std::function<Task<void>()> fallback;
};

// A split-routing intent that did not reach the backend, kept for one retry after payment.
struct NopayPendingSplit {
  NopayOrderPlan plan;
  bool direct = false;
  AccountRequestScope scope;
  std::shared_ptr<const NopayCarryoverSession> session;
  bool proven = false;
};

struct NopayTestCartRequest {
  bool hasSavedFreeService = false;
  bool oneTime = false;
  std::function<Task<void>()> fallback;
  bool shared = false;
  std::string source;
  bool trial = false;
  bool trialOffer = false;
};

class NopayKeepFlow {
 public:
  NopayKeepFlow(NopayEngine& engine, NopayKeepHost host);
  NopayKeepFlow(const NopayKeepFlow&) = delete;
  NopayKeepFlow& operator=(const NopayKeepFlow&) = delete;

  NopayEngine& engine;
  NopayKeepHost host;
  NopaySigninCopyProvider signinCopy;
  // A keep, a test-cart checkout, a bonus sign-in or the switch to the paid service runs.
  bool busy() const { return busyNotifier.value(); }
  ValueNotifier<bool> busyNotifier{false};
  bool trial = false;
  NopayCartEntry entry;
  // The account scope of the last checkout opened.
  std::optional<AccountRequestScope> checkoutScope;
  // A checkout of the tested route was opened and its outcome is still awaited.
  bool checkoutOpened = false;
  // The switch to the paid service has begun; never cleared.
  bool switched = false;
  // Why a sign-in the user started and did not finish was asked.
  std::optional<NpRegisterReason> pendingReason;
  // The keep sequence in progress, which a second keep joins.
  std::optional<Task<void>> running;
  std::optional<NopayPendingSplit> pendingSplit;

  Task<void> keep(NopayFlowContext ctx, bool preferTrial = false,
                  NpRegisterReason reason = NpRegisterReason::keep);
  // True when handled here; false when the caller opens the ordinary purchase entry.
  Task<bool> openTestCart(NopayFlowContext ctx, NopayTestCartRequest request);
  Task<void> signInForBonus(NopayFlowContext ctx);
  // Stops the trial's tunnel and connects the bought service, once per flow; then the yours page
  // when there is a plan. Without `accountScope` (a purchase the home page noticed) a checkout
  // whose account is gone only tells the engine. Ends when the switch and its page are over.
  Task<void> switchToPaid(NopayFlowContext ctx, std::optional<NopayOrderPlan> plan, bool direct,
                          std::optional<AccountRequestScope> accountScope = std::nullopt);
  // The pending reason, cleared.
  std::optional<NpRegisterReason> takePendingKeepReason();
  NopayUiEvents& ui() { return engine.ui(); }

  // ---- steps (nopay_keep_flow.cpp) ----
  Task<void> _runKeep(NopayFlowContext ctx, NpRegisterReason reason);
  // The new scope once signed in; none when the user did not sign in.
  Task<std::optional<AccountRequestScope>> _signIn(NopayFlowContext ctx, NpRegisterReason reason);
  // Throws NopayAccountSuperseded (dropping a split made under the scope) unless current.
  void _requireCurrent(const AccountRequestScope& scope);
  void _setBusy(bool on) { busyNotifier.setValue(on); }
  void _keepResult(const std::string& result, const std::string& reason,
                   const std::string& detail = "");
  Task<void> _push(NopayFlowContext ctx, NopayAuthMethod method);
  // The auth page of a way, its end reported: true once signed in. Throws NopayKeepGone when the
  // flow went meanwhile.
  Task<bool> _authPage(NopayFlowContext ctx, NopayAuthMethod method, Alive alive);
  static bool _signedIn(const NopayEngine& engine);
  // Just signed in: the host's services and the trial engine read again, each checked current.
  Task<void> _reloadSignedIn(Alive alive, AccountRequestScope scope);
  // The host reloads the account's services, when it can; then the flow must still be current.
  Task<void> _reloadServices(Alive alive, AccountRequestScope scope);

  // ---- checkout (nopay_checkout.cpp) ----
  Task<void> _checkout(NopayFlowContext ctx, AccountRequestScope scope, std::string why = "ok",
                       NpRegisterReason reason = NpRegisterReason::keep);
  Task<std::optional<NopayOrderPlan>> _plan(std::string language,
                                            std::optional<Carryover> carryover,
                                            NopayPlace exitPlace, std::string exitCountry,
                                            std::optional<NopayPlace> entryPlace,
                                            std::optional<NopayTestCart> cart);
  static Task<std::optional<std::vector<VpnCountry>>> _catalog();
  std::optional<CarryoverDirect> _testDirect(const std::optional<NopayTestCart>& cart) const;
  std::optional<std::string> _priceShown(const NopayOrderPlan& plan) const;
  static std::string _openMode() { return "external"; }
  void _cartOpened(const std::string& route, bool signedInFirst,
                   const std::optional<NopayOrderPlan>& plan = std::nullopt);
  Task<void> _bridged(std::function<Task<void>()> action);
  Task<void> _split(NopayOrderPlan plan, bool direct, AccountRequestScope scope, bool proven,
                    std::shared_ptr<const NopayCarryoverSession> session);
  Task<void> _resendSplit();

  // ---- after payment (nopay_after_payment.cpp) ----
  // The purchase page closed: logs what came of it and switches when the own-VPN count grew.
  Task<void> _afterCheckout(NopayFlowContext ctx, std::optional<NopayOrderPlan> plan,
                            AccountRequestScope scope, int64_t ownBefore, bool direct);

  Alive _alive() const { return guard_.token(); }
  // After a wait: throws NopayKeepGone once the flow is gone, else `_requireCurrent`.
  static void _after(NopayKeepFlow* self, const Alive& alive, const AccountRequestScope& scope);

 private:
  LifetimeGuard guard_;
};

}  // namespace quelvo
