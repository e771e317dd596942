/*
 * Turns a command's argument list into typed values and leftover positionals. Each flag is a name
 * bound to storage the caller owns, and defining it records the default text. parseFlags sorts the
 * arguments into flags and positionals, asking the set which flags take a value, so definitions
 * come first. FlagSet::Parse then sets the flags in order and stops at the first failure, after
 * printing the message and usage. isSet, args and maxArgs mean something only after that.
 */
#include "internal/cliapp/flags.h"

#include <algorithm>
#include <limits>

#include "internal/base/format.h"
#include "internal/base/strings.h"
#include "internal/base/times.h"

namespace quelvovpn::cliapp {

// Parse returns this once the usage has been printed, so a caller can tell a request for help from
// a real failure.
const base::Error ErrHelp = base::newError("flag: help requested");

namespace {

const base::Error ErrParse = base::newError("parse error");
const base::Error ErrRange = base::newError("value out of range");

// Holds a reference, not a copy: the caller's variable must outlive the set. The three adapters
// below bind the same way.
class StringValue : public FlagValue {
 public:
  explicit StringValue(std::string& t) : t_(t) {}
  base::Error Set(std::string_view text) override {
    t_ = std::string(text);
    return nullptr;
  }
  std::string String() const override { return t_; }
  std::string kind() const override { return "string"; }

 private:
  std::string& t_;
};

class IntValue : public FlagValue {
 public:
  explicit IntValue(std::int64_t& t) : t_(t) {}
  base::Error Set(std::string_view text) override {
    auto v = parseFlagInt(text);
    if (!v.ok()) return v.error();
    t_ = *v;
    return nullptr;
  }
  std::string String() const override { return std::to_string(t_); }
  std::string kind() const override { return "int"; }

 private:
  std::int64_t& t_;
};

class BoolValue : public FlagValue {
 public:
  explicit BoolValue(bool& t) : t_(t) {}
  base::Error Set(std::string_view text) override {
    const int v = base::parsePlainBool(text);
    if (v < 0) return ErrParse;
    t_ = v == 1;
    return nullptr;
  }
  std::string String() const override { return t_ ? "true" : "false"; }
  bool IsBoolFlag() const override { return true; }
  std::string kind() const override { return ""; }

 private:
  bool& t_;
};

class DurationValue : public FlagValue {
 public:
  explicit DurationValue(std::chrono::nanoseconds& t) : t_(t) {}
  base::Error Set(std::string_view text) override {
    auto v = base::parseDuration(text);
    if (!v.ok()) return ErrParse;
    t_ = *v;
    return nullptr;
  }
  std::string String() const override { return base::formatDuration(t_); }
  std::string kind() const override { return "duration"; }

 private:
  std::chrono::nanoseconds& t_;
};

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Above the largest base in use, 16, so the caller's test d >= base rejects such a character.
  return 99;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "_" only between digits (a base prefix counts as a digit).
bool underscoresOK(std::string_view s) {
  // saw is the kind of the last character: ^ for the start, 0 for a digit or prefix, _ for an
  // underscore, ! for anything else. So 1_000 and 0x_1f pass, while _1, 1__0 and 1_ fail.
  char saw = '^';
  std::size_t i = 0;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

}  // namespace

// Strips the sign, picks the base, gathers the magnitude unsigned and applies the sign last. For
// -0x10 the base is 16 and the magnitude 16, giving -16.
base::Result<std::int64_t> parseFlagInt(std::string_view s0) {
  std::string_view s = s0;
  if (s.empty()) return ErrParse;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    s.remove_prefix(1);
    if (s.empty()) return ErrParse;
  }
  unsigned base = 10;
  if (s[0] == '0') {
    // A prefix needs at least one character after it. A bare 0x falls to the octal branch, where x
    // is no digit and gives a parse error.
    if (s.size() >= 3 && lower(s[1]) == 'b') {
      base = 2;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'o') {
      base = 8;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'x') {
      base = 16;
      s.remove_prefix(2);
    } else {
      // The leading 0 is dropped: 010 is 8, 08 is a parse error, and a lone 0 leaves no digits and
      // so gives 0.
      base = 8;
      s.remove_prefix(1);
    }
  }
  constexpr std::uint64_t kLimit = std::uint64_t(1) << 63;
  std::uint64_t n = 0;
  bool underscores = false;
  bool overflow = false;
  for (char c : s) {
    if (c == '_') {
      underscores = true;
      continue;
    }
    const int d = digitValue(c);
    if (d >= static_cast<int>(base)) return ErrParse;
    // The scan goes on after an overflow so that a later bad character still yields a parse error
    // rather than a range error.
    if (overflow) continue;
    // Tested before multiplying, since unsigned arithmetic would wrap silently. n * base + d fits
    // exactly when n is at most (max - d) / base, rounded down.
    if (n > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(d)) / base) {
      overflow = true;
      continue;
    }
    n = n * base + static_cast<unsigned>(d);
  }
  // The whole text is checked, not s, because an underscore right after a prefix, as in 0x_1f, is
  // allowed and s has lost the prefix.
  if (underscores && !underscoresOK(s0)) return ErrParse;
  // The negative side reaches one further: 9223372036854775808 is out of range, but with a minus
  // sign it is the lowest int64. That value is returned by name below, as no positive int64 could
  // be negated to give it.
  if (overflow || (!neg && n >= kLimit) || (neg && n > kLimit)) return ErrRange;
  if (neg)
    return n == kLimit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(n);
  return static_cast<std::int64_t>(n);
}

// Appends, so repeated flags add up: a,b and then c give three items.
base::Error stringList::Set(std::string_view text) {
  for (auto& item : base::splitList(text)) items.push_back(std::move(item));
  return nullptr;
}

std::string stringList::String() const { return base::join(items, ","); }

base::Error optionalBool::Set(std::string_view text) {
  // Empty text counts as true, so -name= turns the flag on just as -name does. An unknown word
  // leaves value as it was.
  if (text.empty() || text == "true" || text == "1" || text == "yes" || text == "on") {
    value = true;
    return nullptr;
  }
  if (text == "false" || text == "0" || text == "no" || text == "off") {
    value = false;
    return nullptr;
  }
  // The other plain boolean spellings (t, TRUE, False, ...) read as a plain flag would.
  if (const int v = base::parsePlainBool(text); v >= 0) {
    value = v == 1;
    return nullptr;
  }
  return ErrParse;
}

std::string optionalBool::String() const {
  if (!value) return "";
  return *value ? "true" : "false";
}

// value is what the parser uses; owned keeps alive the adapters made in this file. With Var it
// stays empty and the caller's object must outlive the set.
struct FlagSet::Flag {
  std::string name;
  std::string usage;
  FlagValue* value = nullptr;
  std::unique_ptr<FlagValue> owned;
  std::string defValue;
  bool set = false;
};

FlagSet::FlagSet(std::string name, std::ostream& err) : name_(std::move(name)), err_(err) {}
FlagSet::~FlagSet() = default;

void FlagSet::define(std::string name, std::string usage, FlagValue* value,
                     std::unique_ptr<FlagValue> owned) {
  auto f = std::make_unique<Flag>();
  f->name = std::move(name);
  f->usage = std::move(usage);
  f->value = owned ? owned.get() : value;
  f->owned = std::move(owned);
  // Taken once, so the variable must hold its default before the flag is defined; a later parse
  // does not change the default shown in the flag list.
  f->defValue = f->value->String();
  flags_.push_back(std::move(f));
}

void FlagSet::String(std::string& target, std::string name, std::string usage) {
  define(std::move(name), std::move(usage), nullptr, std::make_unique<StringValue>(target));
}
void FlagSet::Int(std::int64_t& target, std::string name, std::string usage) {
  define(std::move(name), std::move(usage), nullptr, std::make_unique<IntValue>(target));
}
void FlagSet::Bool(bool& target, std::string name, std::string usage) {
  define(std::move(name), std::move(usage), nullptr, std::make_unique<BoolValue>(target));
}
void FlagSet::Duration(std::chrono::nanoseconds& target, std::string name, std::string usage) {
  define(std::move(name), std::move(usage), nullptr, std::make_unique<DurationValue>(target));
}
void FlagSet::Var(FlagValue& target, std::string name, std::string usage) {
  define(std::move(name), std::move(usage), &target, nullptr);
}

FlagSet::Flag* FlagSet::find(std::string_view name) const {
  for (const auto& f : flags_) {
    if (f->name == name) return f.get();
  }
  return nullptr;
}

bool FlagSet::defined(std::string_view name) const { return find(name) != nullptr; }

bool FlagSet::isBool(std::string_view name) const {
  const Flag* f = find(name);
  return f && f->value->IsBoolFlag();
}

bool FlagSet::isSet(std::string_view name) const {
  const Flag* f = find(name);
  return f && f->set;
}

void FlagSet::usage() const {
  if (usage_) {
    usage_();
    return;
  }
  err_ << "Usage of " << name_ << ":\n";
  printDefaults();
}

void FlagSet::printDefaults() const {
  std::vector<const Flag*> sorted;
  for (const auto& f : flags_) sorted.push_back(f.get());
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });
  for (const Flag* f : sorted) {
    std::string line = "  -" + f->name;
    if (auto kind = f->value->kind(); !kind.empty()) line += " " + kind;
    // A one-letter flag without a value kind keeps its help on the same line.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    std::string help = f->usage;
    // p += 6 steps over the inserted line feed, four spaces and tab, so that the same line feed is
    // not found again.
    for (std::size_t p = 0; (p = help.find('\n', p)) != std::string::npos; p += 6)
      help.replace(p, 1, "\n    \t");
    line += help;
    const bool zero =
        f->defValue.empty() || f->defValue == "0" || f->defValue == "false" || f->defValue == "0s";
    if (!zero) {
      line += f->value->kind() == "string" ? " (default " + base::quote(f->defValue) + ")"
                                           : " (default " + f->defValue + ")";
    }
    err_ << line << "\n";
  }
}

base::Error FlagSet::fail(base::Error err) const {
  err_ << err.text() << "\n";
  usage();
  return err;
}

// Flags are applied as they are met, so those before a failing one keep their new values; args_ is
// replaced only on success.
base::Error FlagSet::Parse(const std::vector<std::string>& argv) {
  std::size_t i = 0;
  while (i < argv.size()) {
    const std::string& s = argv[i];
    if (s.size() < 2 || s[0] != '-') break;
    std::size_t dashes = 1;
    if (s[1] == '-') {
      dashes = 2;
      if (s.size() == 2) {  // "--" ends the flags
        ++i;
        break;
      }
    }
    std::string name = s.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=')
      return fail(base::errorf("bad flag syntax: %s", s));
    ++i;
    bool hasValue = false;
    std::string value;
    // Splits at the first = only: -name=a=b gives the value a=b, and -name= gives an empty value
    // that still counts as given.
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      hasValue = true;
      name.resize(eq);
    }
    Flag* f = find(name);
    if (!f) {
      // Reached only when the command defines no flag of that name, so a command can use h or help
      // for itself.
      if (name == "help" || name == "h") {
        usage();
        return ErrHelp;
      }
      return fail(base::errorf("flag provided but not defined: -%s", name));
    }
    if (f->value->IsBoolFlag()) {
      if (hasValue) {
        if (auto err = f->value->Set(value)) {
          return fail(base::errorf("invalid boolean value %q for -%s: %v", value, name, err));
        }
      } else if (auto err = f->value->Set("true")) {
        return fail(base::errorf("invalid boolean flag %s: %v", name, err));
      }
    } else {
      // The next argument is taken whatever it looks like, so -n -5 reads -5 as the value.
      if (!hasValue && i < argv.size()) {
        value = argv[i++];
        hasValue = true;
      }
      if (!hasValue) return fail(base::errorf("flag needs an argument: -%s", name));
      if (auto err = f->value->Set(value)) {
        return fail(base::errorf("invalid value %q for flag -%s: %v", value, name, err));
      }
    }
    f->set = true;
  }
  args_.assign(argv.begin() + static_cast<std::ptrdiff_t>(i), argv.end());
  return nullptr;
}

base::Error FlagSet::Parse(const std::vector<std::string>& flags,
                           std::vector<std::string> positional) {
  if (auto err = Parse(flags)) return err;
  args_.insert(args_.end(), std::make_move_iterator(positional.begin()),
               std::make_move_iterator(positional.end()));
  return nullptr;
}

// Walks the arguments once and keeps the order within each group: with an integer flag mtu, paris
// -mtu 1400 tokyo becomes the flags -mtu 1400 and the positionals paris tokyo.
base::Error parseFlags(FlagSet& fs, const std::vector<std::string>& args) {
  std::vector<std::string> flags;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        args.end());
      break;
    }
    if (a.size() > 1 && a[0] == '-') {
      flags.push_back(a);
      const auto start = a.find_first_not_of('-');
      const std::string name = start == std::string::npos ? std::string() : a.substr(start);
      // Must agree with Parse on which flags take the next argument, or the value would land among
      // the positionals. An unknown flag takes none here; Parse then stops at it.
      if (name.find('=') == std::string::npos && fs.defined(name) && !fs.isBool(name) &&
          i + 1 < args.size()) {
        flags.push_back(args[++i]);
      }
      continue;
    }
    positional.push_back(a);
  }
  // The flags are parsed apart from the positional arguments, so that a value flag given last
  // without its value is an error instead of taking a separator or an argument as its value.
  return fs.Parse(flags, std::move(positional));
}

base::Error maxArgs(const FlagSet& fs, std::size_t n) {
  const auto& args = fs.args();
  if (args.size() <= n) return nullptr;
  // Only the surplus is quoted: with n of 1, New York typed without quotes reports York.
  if (n > 0) {
    std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(n), args.end());
    return base::errorf("unexpected argument %q (a name with spaces needs quotes)",
                        base::join(rest, " "));
  }
  return base::errorf("%s takes no arguments, got %q", fs.name(), base::join(args, " "));
}

}  // namespace quelvovpn::cliapp
