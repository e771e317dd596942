#pragma once
// The durable record of a reserved speed-test lease, kept in the keyring from before the lease
// is asked for until it is given back, so that a crash, a lost reply or an account change never
// strands a lease. Reservations and releases of every caller run one after another.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/serial_chain.h"
#include "foundation/task.h"

namespace quelvo {

class AccountRequestScope;

inline constexpr const char* kSpeedRecoveryKey = "quelvo_speed_recovery_v1";
// A record this long past its deadline on the server clock names a lease the backend has long
// expired; it no longer blocks reservations.
constexpr auto kSpeedRecoveryStaleAfter = std::chrono::seconds(300);

// Who runs a lease operation and whether it may go on.
struct SpeedRecoveryOwner {
  std::string binding;  // 64 lower-case hex digits
  std::function<bool()> guard;

  // Throws SpeedRecoveryFailure "account_changed" when the guard answers false.
  void requireCurrent() const;
  bool current() const;

  // SHA-256 hex of "account:<owner>", else "opaque:<token>", else "anonymous".
  static std::string bindingOf(const AccountRequestScope& scope);
};

struct SpeedRecoveryRecord {
  std::string ownerBinding;
  std::string deviceId;
  std::string region;
  std::string recoveryKey;
  int64_t recoveryNotAfter = 0;
  std::string recoveryId;

  nlohmann::ordered_json json() const;
  // What the backend is sent to recover the lease.
  nlohmann::ordered_json wire() const;
};

bool speedRegionValid(std::string_view region);

struct SpeedPreviousGrant {
  std::string id;
  std::string token;
};

// What the journal needs of the world; the production set is built by the lease client.
struct SpeedRecoveryJournalDeps {
  std::function<Task<std::optional<std::string>>()> read;
  std::function<Task<void>(std::string text)> write;
  std::function<Task<void>()> remove;
  // The server clock's deadline for the current base; throws "clock_unavailable".
  std::function<int64_t()> fixedDeadline;
  // Makes the server clock fresh; throws SpeedRecoveryFailure.
  std::function<Task<void>(SpeedRecoveryOwner owner)> freshClock;
  // DELETE of a journalled lease with the record's wire form; the reply body.
  std::function<Task<nlohmann::json>(nlohmann::ordered_json wire, SpeedRecoveryOwner owner)>
      recover;
  std::function<std::string(size_t count)> randomBytes;
};

class SpeedRecoveryJournal : public std::enable_shared_from_this<SpeedRecoveryJournal> {
 public:
  using ReserveSend = std::function<Task<nlohmann::json>(nlohmann::ordered_json body)>;
  using ReleaseSend = std::function<Task<nlohmann::json>()>;

  explicit SpeedRecoveryJournal(SpeedRecoveryJournalDeps deps);

  // The reply of a confirmed reservation (the known grant is then held). Every failure is a
  // SpeedRecoveryFailure.
  Task<nlohmann::json> reserve(std::string deviceId, SpeedRecoveryOwner owner, ReserveSend send,
                               std::string region, std::optional<SpeedPreviousGrant> previous);
  Task<void> release(std::string id, SpeedRecoveryOwner owner, ReleaseSend send, std::string token);

  static bool validReceipt(const nlohmann::json& reply);
  static std::string _proofId(std::string_view deviceId, std::string_view region, int64_t notAfter,
                              std::string_view recoveryKey);

  // A stored record text that passes every check (its proof among them), or none.
  static std::optional<SpeedRecoveryRecord> _decode(std::string_view text);

  bool holdsGrant() const { return known_.has_value(); }

 private:
  struct KnownGrant {
    std::string id;
    std::string token;
    std::string recoveryId;
    std::string ownerBinding;
  };
  using Self = std::shared_ptr<SpeedRecoveryJournal>;

  static Task<nlohmann::json> _reserve(Self self, std::string deviceId, SpeedRecoveryOwner owner,
                                       ReserveSend send, std::string region,
                                       std::optional<SpeedPreviousGrant> previous);
  static Task<void> _release(Self self, std::string id, SpeedRecoveryOwner owner, ReleaseSend send,
                             std::string token);
  static Task<void> _recoverPending(Self self, SpeedRecoveryOwner owner, std::string deviceId);
  // True when the blocking record was dropped as long expired (or unreadable) and the
  // reservation may go on.
  static Task<bool> _dropStale(Self self, SpeedRecoveryOwner owner,
                               std::optional<SpeedRecoveryRecord> record);
  static Task<void> _clear(Self self, SpeedRecoveryRecord record, SpeedRecoveryOwner owner);
  static Task<void> _deleteAndConfirm(Self self, SpeedRecoveryOwner owner);
  // Nothing stored: none. Throws "journal_unavailable" for a failed read or an invalid text.
  static Task<std::optional<SpeedRecoveryRecord>> _pending(Self self);
  void _forgetKnownGrant() { known_.reset(); }

  SpeedRecoveryJournalDeps deps_;
  SerialChain serial_;
  std::optional<KnownGrant> known_;
};

}  // namespace quelvo
