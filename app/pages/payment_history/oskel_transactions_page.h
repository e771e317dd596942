#pragma once
// The account's payment history, opened by the assistant's "transactions" screen: the list as the
// backend sends it, read once per visit for the account signed in when the page opened.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/transaction.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/data_or_failure.h"
#include "utils/app_routes.h"
#include "widgets/element.h"
#include "widgets/widget.h"

namespace quelvo {

class OskelTransactionsPage : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "OskelTransactionsPage"; }
};
Widget MakeOskelTransactionsPage();

class _OskelTransactionsPageState : public State<OskelTransactionsPage> {
 public:
  void initState() override;
  Widget build(BuildContext& context) override;

  // Null while the answer is pending; an answer of another account reads as a failure.
  std::optional<DataOrFailure<std::vector<Transaction>>> transactions;

 private:
  Task<void> _load();
  Widget _body();
  std::optional<AccountRequestScope> _scope;
};

// The row's title ("<amount> <currency>") and subtitle ("<date>\n<type> · <status>").
std::string oskelTransactionTitle(const Transaction& t);
std::string oskelTransactionSubtitle(const Transaction& t);

class PageRegistry;
void installPaymentHistoryPages(PageRegistry& pages);

}  // namespace quelvo
