#include "wendlow/base/json_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>

namespace wendlow {
namespace {

// What the reader must give: from_chars on a text of JSON's number grammar,
// the whole text read and the value in range.
bool expectedDouble(const std::string& text, double& value) {
  if (!isJsonNumber(text)) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool expectedInteger(const std::string& text, int64_t& value) {
  if (!isJsonNumber(text)) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

void expectSameAsFromChars(const std::string& text) {
  double want = 0, got = 0;
  const bool wantOk = expectedDouble(text, want);
  ASSERT_EQ(readJsonNumber(text, got), wantOk) << text;
  if (wantOk) {
    ASSERT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << text;
  }
  int64_t wantInt = 0, gotInt = 0;
  const bool wantIntOk = expectedInteger(text, wantInt);
  ASSERT_EQ(readJsonInteger(text, gotInt), wantIntOk) << text;
  if (wantIntOk) {
    ASSERT_EQ(gotInt, wantInt) << text;
  }
}

TEST(JsonNumber, ReadsAsFromCharsDoesOnTheGrammarOnly) {
  const char* texts[] = {
      "0", "-0", "0.0", "-0.0", "1", "-1", "12", "0.5", "-0.125", "0.1", "0.7071067811865475",
      "1.6428571428571104", "82.35714285714289", "-55.329906421161354", "9007199254740992",
      "9007199254740993", "900719925474099.3", "0.0000000000000000000001", "1e2", "1E-2", "2.5e+3",
      "1e308", "1e309", "-1e400", "1e-400", "123456789012345678", "999999999999999999",
      "1000000000000000000", "9223372036854775807", "-9223372036854775808", "9223372036854775808",
      "1234567890123456789", "12345678901234567890", "18446744073709551616",
      "0.00000000000000000001", "0.1234567890123456789012",
      // Not numbers of JSON: each is refused however from_chars would read it.
      "", "-", "+1", "01", "-01", "00", "1.", ".5", "1.e2", "1e", "1e+", "0x10", "1 ", " 1", "1a",
      "inf", "nan", "1_000", "--1", "0.5.5", "-.5"};
  for (const char* text : texts) expectSameAsFromChars(text);
}

// Decimals of every length around the limits of the short reading: up to 20
// digits, fractions up to 24 digits, with and without a sign.
TEST(JsonNumber, RandomDecimalsReadBitForBitAsFromChars) {
  std::mt19937_64 random(15);
  for (int round = 0; round < 200000; ++round) {
    const int intDigits = static_cast<int>(random() % 21);
    const int fractionDigits = static_cast<int>(random() % 25);
    std::string text = random() % 2 ? "-" : "";
    if (intDigits == 0) {
      text += '0';
    } else {
      text += static_cast<char>('1' + random() % 9);
      for (int k = 1; k < intDigits; ++k) text += static_cast<char>('0' + random() % 10);
    }
    if (fractionDigits > 0) {
      text += '.';
      for (int k = 0; k < fractionDigits; ++k) text += static_cast<char>('0' + random() % 10);
    }
    expectSameAsFromChars(text);
  }
}

}  // namespace
}  // namespace wendlow
