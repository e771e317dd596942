// The relay rule target check: normalised forms, refusals with their keys, and which targets are
// the same.
#include <gtest/gtest.h>

#include <string>

#include "services/split_routing/relay_routing_rule_validator.h"

namespace quelvo {
namespace {

using V = RelayRoutingRuleValidator;
// These are the keys themselves and not translated text, because errorKey is compared with them as
// a string. The dialogs' tests look up the same keys with tr.
constexpr const char* kEmpty = "relay_rule_error_empty";
constexpr const char* kInvalid = "relay_rule_error_invalid";

// n must not be negative: the cast to size_t would turn -1 into a huge length.
std::string label(int n) { return std::string(static_cast<size_t>(n), 'a'); }

// The table drives one loop. A null type marks a refusal, and expected then holds the error key
// instead of the normalised text, so a new case has to set the two together.
TEST(RelayRuleValidator, NormalisesOrRefusesEachKindOfTarget) {
  struct Case {
    std::string input;
    const char* type;      // "domain", "ip" or nullptr when refused
    std::string expected;  // the normalised text, or the error key
  };
  // Three labels of 63, one of 57, three dots and ".com" make 189 + 57 + 3 + 4 = 253 characters.
  // No label is over 63, so the pair below differs only in the total length.
  const std::string name253 =
      label(63) + "." + label(63) + "." + label(63) + "." + label(57) + ".com";
  const std::string name254 =
      label(63) + "." + label(63) + "." + label(63) + "." + label(58) + ".com";
  // Guards the sum above. If a label length were edited wrongly, the two cases would no longer sit
  // on either side of the limit.
  ASSERT_EQ(name253.size(), 253u);
  const Case cases[] = {
      {" \t ", nullptr, kEmpty},
      {"", nullptr, kEmpty},
      {"-", nullptr, kInvalid},
      {"/", nullptr, kInvalid},
      {".", nullptr, kInvalid},
      {"ftp://Example.COM/", "domain", "example.com"},
      {"EXAMPLE.com.", "domain", "example.com"},
      {"example.com:8080", "domain", "example.com"},
      {"example.com:web", nullptr, kInvalid},
      {"*.example.com", "domain", "*.example.com"},
      {"*.com", "domain", "*.com"},
      {"*", nullptr, kInvalid},
      {"a.*.com", nullptr, kInvalid},
      {"*example.com", nullptr, kInvalid},
      {"localhost", nullptr, kInvalid},
      {"example.c0m", nullptr, kInvalid},
      {"-a.example.com", nullptr, kInvalid},
      {"a-.example.com", nullptr, kInvalid},
      {"a_b.example.com", nullptr, kInvalid},
      {"exa mple.com", nullptr, kInvalid},
      {label(63) + ".com", "domain", label(63) + ".com"},
      {label(64) + ".com", nullptr, kInvalid},
      {name253, "domain", name253},
      {name254, nullptr, kInvalid},
      {"10.1.2.3/8", "ip", "10.0.0.0/8"},
      {"1.2.3.4/ 24", "ip", "1.2.3.0/24"},
      {"1.2.3.4/0", "ip", "0.0.0.0/0"},
      {"1.2.3.4/32", "ip", "1.2.3.4/32"},
      {"1.2.3.4/+0x18", "ip", "1.2.3.0/24"},
      {"1.2.3.4/33", nullptr, kInvalid},
      {"1.2.3.4/-1", nullptr, kInvalid},
      {"1.2.3.4/x", nullptr, kInvalid},
      {"2001:db8::1/129", nullptr, kInvalid},
      {"2001:db8::1/32", "ip", "2001:db8::/32"},
      {"[2001:db8::1]/64", "ip", "2001:db8::/64"},
      {"1.2.3.4/", "ip", "1.2.3.4"},
      {"1.2.3.4:443", "ip", "1.2.3.4"},
      {"[2001:db8::1]:443", "ip", "2001:db8::1"},
      {"2001:DB8::1", "ip", "2001:DB8::1"},
      {"ftp://example.com/a/b", "domain", "example.com"},
      {"ftp://example.com/path", nullptr, kInvalid},
      {"example.com/path", nullptr, kInvalid},
      {"FTP://Example.com:8080/", "domain", "example.com"},
  };
  for (const auto& c : cases) {
    const RelayRuleValidation v = V::validate(c.input);
    // A refusal must leave both optionals empty, and an accepted target must leave errorKey empty,
    // so a caller can rely on either side alone.
    if (c.type == nullptr) {
      EXPECT_FALSE(v.isValid) << c.input;
      EXPECT_EQ(v.errorKey, c.expected) << c.input;
      EXPECT_EQ(v.normalized, std::nullopt) << c.input;
      EXPECT_EQ(v.targetType, std::nullopt) << c.input;
      continue;
    }
    // A wrong refusal stops the whole test here, so the cases after it are not run. The EXPECT
    // checks let the loop go on.
    ASSERT_TRUE(v.isValid) << c.input << " " << v.errorKey;
    EXPECT_EQ(v.normalized, c.expected) << c.input;
    EXPECT_EQ(v.errorKey, "") << c.input;
    EXPECT_EQ(v.targetType,
              std::string(c.type) == "ip" ? RelayRuleTargetType::ip : RelayRuleTargetType::domain)
        << c.input;
  }
}

// The inputs are 40005 and 100001 characters long and made of repeats that can push a pattern into
// heavy backtracking or deep recursion. No time is measured: a slow pattern would show as a test
// that does not return.
TEST(RelayRuleValidator, AnOverlongTextIsRefusedWithoutHangingThePattern) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "a-";
  EXPECT_EQ(V::validate(text + "a.com").errorKey, kInvalid);
  EXPECT_EQ(V::validate(std::string(100000, '.') + "a").errorKey, kInvalid);
}

TEST(RelayRuleValidator, TellsWhichTargetsAreTheSame) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"1.2.3.4", "1.2.3.4/32", true},         {"10.0.0.1/8", "10.0.0.0/8", true},
      {"Example.com", "  example.com ", true}, {"example.com", "ftp://example.com", false},
      {"2001:db8::1", "2001:DB8::1", false},   {"2001:db8::1", "2001:db8::1/128", true},
      {"10.0.0.0/8", "10.0.0.0/16", false},
  };
  for (const auto& c : cases) EXPECT_EQ(V::sameTarget(c.a, c.b), c.same) << c.a << " ~ " << c.b;
  // A domain has no CIDR form and gives nullopt. For an address, brackets and port go first and
  // the full prefix is added after.
  EXPECT_EQ(V::canonicalCidr("example.com"), std::nullopt);
  EXPECT_EQ(V::canonicalCidr("[2001:db8::1]:443"), "2001:db8::1/128");
}

TEST(RelayRuleValidator, StripsBracketsAndOnlyASinglePort) {
  // A lone colon outside brackets starts a port, which may be written in hex. Several colons mean
  // IPv6, so the 443 in "fe80::1:443" stays part of the address. An opening bracket is dropped
  // even without its closing one.
  EXPECT_EQ(V::_stripBracketsAndPort(" [::1]:80 "), "::1");
  EXPECT_EQ(V::_stripBracketsAndPort("[::1"), "::1");
  EXPECT_EQ(V::_stripBracketsAndPort("2001:db8::1"), "2001:db8::1");  // never cut unbracketed
  EXPECT_EQ(V::_stripBracketsAndPort("fe80::1:443"), "fe80::1:443");
  EXPECT_EQ(V::_stripBracketsAndPort("host:0x1BB"), "host");
  EXPECT_EQ(V::_maskAddress("2001:db8::1", 32), "2001:db8::");
  // A prefix of 20 keeps the top four bits of the third octet: 77 is 01001101, which leaves
  // 01000000, or 64, and the last octet becomes 0.
  EXPECT_EQ(V::_maskAddress("192.168.77.9", 20), "192.168.64.0");
}

}  // namespace
}  // namespace quelvo
