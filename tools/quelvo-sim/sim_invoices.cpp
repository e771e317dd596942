// The invoices the simulator's pay pages settle: an unpaid order leaves the pending list, a new
// order lists its service, a renewal moves the service's paid-until, a subscription order moves
// it to automatic renewal.
#include <glib.h>

#include "seed.h"
#include "sim_time.h"
#include "sim_world.h"

namespace quelvo::sim {
namespace {

bool sameAddress(const std::string& a, const std::string& b) {
  return g_ascii_strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

bool SimWorld::validInvoiceId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    if (!g_ascii_isalnum(c) && c != '-') return false;
  }
  return true;
}

void SimWorld::openInvoice(const std::string& id, SimInvoice invoice) {
  std::lock_guard lock(mu_);
  invoices_[id] = std::move(invoice);
  paidInvoices_.erase(id);
}

// The payment an invoice made, as the account's payment history lists it.
void SimWorld::recordPaymentLocked(const std::string& id, const SimInvoice& invoice) {
  if (invoice.amount.empty()) return;
  const std::string type = !invoice.paymentType.empty() ? invoice.paymentType
                           : invoice.kind == "order"    ? "purchase"
                                                        : invoice.kind;
  for (auto& a : accounts_) {
    if (!sameAddress(a.email, invoice.email)) continue;
    if (!a.payments.is_array()) a.payments = nlohmann::json::array();
    // "2026-12-29 10:00", to the minute.
    const std::string number = std::to_string(a.payments.size() + 1);
    const nlohmann::json payment = {{"id", "tx-" + id + "-" + number},
                                    {"amount", invoice.amount},
                                    {"currency", invoice.currency},
                                    {"type", type},
                                    {"date_added", spacedUtc(SimClock::now()).substr(0, 16)},
                                    {"status", "completed"}};
    a.payments.insert(a.payments.begin(), payment);
  }
}

bool SimWorld::payInvoice(const std::string& id) {
  if (!validInvoiceId(id)) return false;
  std::lock_guard lock(mu_);
  const auto it = invoices_.find(id);
  // Paid once, however often its page is visited.
  if (it != invoices_.end() && !paidInvoices_.contains(id)) recordPaymentLocked(id, it->second);
  paidInvoices_[id] = true;
  // A paid renewal of a suspended service lists it among the active ones again.
  // A payment bound again ends the billing issue of the service it pays for.
  if (it != invoices_.end() && it->second.kind == "pastdue_rebind") {
    for (auto& a : accounts_) {
      if (!sameAddress(a.email, it->second.email) || !a.services.is_array()) continue;
      for (auto& s : a.services) {
        if (s.is_object() && s.value("id", "") == it->second.serviceId) s["billing_issue"] = "";
      }
    }
    return true;
  }
  // A paid new order lists its services once, however often its page is visited.
  if (it != invoices_.end() && it->second.kind == "order") {
    const nlohmann::json& made = it->second.service;
    const nlohmann::json list = made.is_array()    ? made
                                : made.is_object() ? nlohmann::json::array({made})
                                                   : nlohmann::json::array();
    for (auto& a : accounts_) {
      if (!sameAddress(a.email, it->second.email)) continue;
      if (!a.services.is_array()) a.services = nlohmann::json::array();
      for (const auto& service : list) {
        bool listed = false;
        for (const auto& s : a.services)
          listed = listed || (s.is_object() && s.value("id", "") == service.value("id", ""));
        if (listed) continue;
        a.services.push_back(service);
        recordHistoryIn(a, service, "created", "active");
        recordHistoryIn(a, service, "paid", "active");
      }
    }
    return true;
  }
  if (it == invoices_.end() || it->second.kind != "renewal") return true;
  for (auto& a : accounts_) {
    if (!sameAddress(a.email, it->second.email)) continue;
    // An active service's paid-until moves on by the months paid.
    if (a.services.is_array()) {
      for (auto& s : a.services) {
        if (!s.is_object() || s.value("id", "") != it->second.serviceId) continue;
        const std::string until = dayMonthsAfter(s.value("paid_until", ""), it->second.months);
        if (!until.empty()) {
          s["paid_until"] = until;
          s["date_renews"] = until;
        }
        recordHistoryIn(a, s, "renewed", "active");
      }
    }
    for (auto s = a.suspended.begin(); s != a.suspended.end(); ++s) {
      if (!s->is_object() || s->value("id", "") != it->second.serviceId) continue;
      // Back among the active ones, as the service it was (its own place, address and name).
      nlohmann::json active = seedServiceAt(it->second.serviceId, s->value("flag", ""),
                                            s->value("location", ""), s->value("ipv4", ""));
      active["label"] = s->value("label", "");
      active["vpn_tier"] = s->value("vpn_tier", "personal");
      active["billing_issue"] = "";
      const std::string until =
          dayUtc(monthsAfter(SimClock::now(), it->second.months < 1 ? 1 : it->second.months));
      active["paid_until"] = until;
      active["date_renews"] = until;
      a.suspended.erase(s);
      if (!a.services.is_array()) a.services = nlohmann::json::array();
      a.services.push_back(active);
      recordHistoryIn(a, active, "unsuspended", "active");
      recordHistoryIn(a, active, "renewed", "active");
      break;
    }
  }
  return true;
}

bool SimWorld::invoicePaid(const std::string& id) const {
  std::lock_guard lock(mu_);
  return paidInvoices_.contains(id);
}

bool SimWorld::renewsByGateway(const std::string& email, const std::string& serviceId) const {
  return paidFor("subscribe", email, serviceId);
}

bool SimWorld::paidFor(const std::string& kind, const std::string& email,
                       const std::string& serviceId) const {
  std::lock_guard lock(mu_);
  for (const auto& [id, invoice] : invoices_) {
    if (invoice.kind == kind && paidInvoices_.contains(id) && sameAddress(invoice.email, email) &&
        invoice.serviceId == serviceId)
      return true;
  }
  return false;
}

}  // namespace quelvo::sim
