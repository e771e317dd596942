#pragma once
// Flags of one command: a small parser of the common kind (one or two dashes, "=" or the next
// argument for a value, booleans take a value only after "=", integers with base prefixes,
// durations, last value wins), plus flags after positional arguments and a positional limit.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/errors.h"

namespace quelvovpn::cliapp {

// "flag: help requested": -h or -help was given to a command.
extern const base::Error ErrHelp;

// A flag's value: set from the text of one occurrence.
class FlagValue {
 public:
  virtual ~FlagValue() = default;
  virtual base::Error Set(std::string_view text) = 0;
  virtual std::string String() const = 0;
  // A boolean flag alone means true and never takes the next argument.
  virtual bool IsBoolFlag() const { return false; }
  // The value's name in the flag list ("string", "int", ...; empty for booleans).
  virtual std::string kind() const { return "value"; }
};

// A repeatable list: each occurrence adds its comma- or blank-separated items.
class stringList : public FlagValue {
 public:
  base::Error Set(std::string_view text) override;
  std::string String() const override;
  std::string kind() const override { return "list"; }
  std::vector<std::string> items;
};

// A boolean that can stay unset, so that a settings value shows through. An unknown value is an
// error: a typo must never turn a safety setting off.
class optionalBool : public FlagValue {
 public:
  base::Error Set(std::string_view text) override;
  std::string String() const override;
  bool IsBoolFlag() const override { return true; }
  std::string kind() const override { return ""; }
  std::optional<bool> value;
};

class FlagSet {
 public:
  // Messages and usage go to `err`.
  FlagSet(std::string name, std::ostream& err);
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;
  ~FlagSet();

  // Each flag writes into the caller's variable; its value at definition is the default shown.
  void String(std::string& target, std::string name, std::string usage);
  void Int(std::int64_t& target, std::string name, std::string usage);
  void Bool(bool& target, std::string name, std::string usage);
  void Duration(std::chrono::nanoseconds& target, std::string name, std::string usage);
  void Var(FlagValue& target, std::string name, std::string usage);

  // Replaces the default usage ("Usage of <name>:" and the flag list).
  void setUsage(std::function<void()> usage) { usage_ = std::move(usage); }
  void usage() const;
  // The flag list, one entry per flag in name order.
  void printDefaults() const;

  // Parses flags up to the first positional argument or "--"; the rest are args().
  base::Error Parse(const std::vector<std::string>& args);
  // Parses a list of flags only (with the values they take); args() become `positional`.
  base::Error Parse(const std::vector<std::string>& flags, std::vector<std::string> positional);

  const std::string& name() const { return name_; }
  std::ostream& output() const { return err_; }
  const std::vector<std::string>& args() const { return args_; }
  // Whether a flag of that name is defined, and whether it is a boolean flag.
  bool defined(std::string_view name) const;
  bool isBool(std::string_view name) const;
  // Whether the flag was given on the command line.
  bool isSet(std::string_view name) const;

 private:
  struct Flag;
  Flag* find(std::string_view name) const;
  void define(std::string name, std::string usage, FlagValue* value,
              std::unique_ptr<FlagValue> owned);
  base::Error fail(base::Error err) const;

  std::string name_;
  std::ostream& err_;
  std::function<void()> usage_;
  std::vector<std::unique_ptr<Flag>> flags_;
  std::vector<std::string> args_;
};

// Parses a command's arguments with flags allowed after positional arguments: flags (with the
// values they take) are moved in front, then parsed by the set.
base::Error parseFlags(FlagSet& fs, const std::vector<std::string>& args);

// Fails when the set has more than n positional arguments.
base::Error maxArgs(const FlagSet& fs, std::size_t n);

// Integer text as the flags read it: sign, then decimal, 0x, 0o, 0b or a leading 0 (octal),
// "_" between digits. Errors "parse error" or "value out of range".
base::Result<std::int64_t> parseFlagInt(std::string_view s);

}  // namespace quelvovpn::cliapp
