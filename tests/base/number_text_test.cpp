/*
 * Checks the writing and reading of numbers in two ways: tables of texts for the edge cases, and
 * comparison with std::to_chars over generated values. The append functions are run on a string
 * that already holds text, which must survive in front of the number. For reading, each table is
 * split by outcome: accepted texts must give the listed value, refused ones must give an empty
 * result.
 */
#include "wendlow/base/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace wendlow {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Fits the format tables because they compare text. A NaN is not equal to itself, so the parser
// test asks isnan instead.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Shared by the fixed and the shortest writer; the text also labels the case when it fails.
struct FormatCase {
  double value;
  const char* text;
};

TEST(FloatToString, FourDecimalsWithTrailingZerosCut) {
  // Rounding goes by the exact binary value, in units of 1/10000. 0.03125 is exactly 312.5 units
  // and goes down to the even 312; 0.09375 is 937.5 and goes up to 938. The largest double needs
  // 309 digits, so the output has no small upper length.
  const FormatCase cases[] = {
      {1.5, "1.5"},
      {10, "10"},
      {0, "0"},
      {-0.0, "-0"},
      {2.00004, "2"},
      {0.33333, "0.3333"},
      {0.03125, "0.0312"},  // exact tie goes to the even digit
      {0.09375, "0.0938"},  // exact tie, even digit is up
      {0.00005, "0.0001"},  // binary value lies just above the tie
      {-0.00001, "-0"},     // rounds to zero, keeps the sign
      {-2.5, "-2.5"},
      {100, "100"},
      {1e21, "1000000000000000000000"},  // never exponent notation
      {123456.78905, "123456.7891"},     // binary value lies above the tie
      {1.7976931348623157e308,
       "1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895586"
       "3"
       "2766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490"
       "0"
       "9038932894407586850845513394230458323690322294816580855933212334827479782620414472316873817"
       "7"
       "180919299881250404026184124858368"},
      {kNaN, "NaN"},
      {kInf, "+Inf"},
      {-kInf, "-Inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(floatToString(c.value), c.text) << c.text;
    std::string out = "x=";
    appendFloatToString(out, c.value);
    EXPECT_EQ(out, std::string("x=") + c.text);
  }
}

// The fixed text as the general decimal conversion writes it.
std::string referenceFixed(double value) {
  // The longest text is a sign, 309 digits, the point and four decimals, 315 characters.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
  while (end[-1] == '0') --end;
  // The point stops the zero cut above: "100.0000" shrinks to "100." and then to "100", so zeros
  // of the whole part stay. This relies on finite input, for which four decimals are written.
  if (end[-1] == '.') --end;
  return std::string(buf, end);
}

// Values of every size up to well past the range written from whole
// 1/10000 units, ties and their neighbours, and the last doubles either
// side of a half unit: each written as the general conversion writes it.
TEST(FloatToString, SameTextAsTheGeneralConversion) {
  std::vector<double> values;
  // A fixed seed, so a failure can be repeated.
  std::mt19937_64 random(15);
  for (int i = 0; i < 200000; ++i) {
    // The exponent runs from -4 to 10, so values range from below one unit of the last decimal up
    // to 1e10.
    const double scale = std::pow(10.0, static_cast<double>(random() % 15) - 4);
    const double v = std::uniform_real_distribution<double>(-1, 1)(random) * scale;
    values.push_back(v);
    values.push_back(std::round(v * 100) / 100);  // few decimals, as sizes have
  }
  // k / 20000 is k / 2 units of the last decimal, so an odd k lands on a half: 625 gives 0.03125,
  // or 312.5 units. Where the quotient has no exact double, its neighbours still put a value on
  // either side of the half.
  for (int64_t k : {int64_t{1}, int64_t{3}, int64_t{625}, int64_t{1875}, int64_t{99999999},
                    int64_t{2000000000001}}) {
    const double tie = static_cast<double>(k) / 20000;
    for (double v : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300)}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  for (double edge : {1e10, 9999999999.99995, 9999999999.9999}) {
    values.push_back(edge);
    values.push_back(std::nextafter(edge, 0.0));
  }
  for (double v : values) {
    std::string out;
    appendFloatToString(out, v);
    // Stops at the first mismatch instead of reporting thousands, and hexfloat shows the exact
    // bits of the value.
    ASSERT_EQ(out, referenceFixed(v)) << std::hexfloat << v;
  }
}

TEST(ShortestFloatToString, PlainBetweenExponentsMinus4And5) {
  // The decimal exponent picks the form: 100000 has exponent 5 and stays plain, 1e+06 does not,
  // and 1234567 becomes 1.234567e+06 although it is whole. Digits are the fewest that read back to
  // the same double, and the exponent has at least two digits.
  const FormatCase cases[] = {
      {75, "75"},
      {60.25, "60.25"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0, "0"},
      {-0.0, "-0"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {1e-05, "1e-05"},
      {1.234e-05, "1.234e-05"},
      {-1.234e-05, "-1.234e-05"},
      {123456, "123456"},
      {123456.5, "123456.5"},
      {100000, "100000"},
      {1e+06, "1e+06"},
      {1.5e+06, "1.5e+06"},
      {1234567, "1.234567e+06"},
      {-20, "-20"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {kNaN, "NaN"},
      {kInf, "+Inf"},
      {-kInf, "-Inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortestFloatToString(c.value), c.text) << c.text;
    std::string out = "x=";
    appendShortestFloatToString(out, c.value);
    EXPECT_EQ(out, std::string("x=") + c.text);
  }
}

TEST(IntToString, PlainDecimal) {
  EXPECT_EQ(intToString(0), "0");
  EXPECT_EQ(intToString(-42), "-42");
  // The minimum has no positive counterpart in int64_t, so a writer that simply negated it would
  // overflow.
  EXPECT_EQ(intToString(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(intToString(std::numeric_limits<int64_t>::max()), "9223372036854775807");
}

// Every digit count, the values either side of each power of ten, both
// signs and both ends of the range, appended after the text already there.
TEST(AppendIntToString, SameTextAsTheGeneralConversion) {
  // The two ends are listed by hand because the loop below stops at 18 digits.
  std::vector<int64_t> values = {0, std::numeric_limits<int64_t>::min(),
                                 std::numeric_limits<int64_t>::max()};
  // The bound keeps both 10 * power - 1 and the step itself within int64_t; the last power used is
  // 10^17.
  for (int64_t power = 1; power <= std::numeric_limits<int64_t>::max() / 10; power *= 10) {
    for (int64_t v : {power - 1, power, power + 1, 10 * power - 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  for (int64_t v : values) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string out = "spacingRight=";
    appendIntToString(out, v);
    EXPECT_EQ(out, "spacingRight=" + std::string(buf, end)) << v;
  }
}

TEST(ParseFloatText, AcceptedTexts) {
  // Underscores may stand between digits or right after 0x, and a hexadecimal text needs a p
  // exponent: 0x1.8p1 is 1.5 * 2 = 3. 9007199254740993 is 2^53 + 1, halfway between two doubles,
  // and goes to the even one.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"007", 7},
      {"999999999999999", 999999999999999},      // the longest read digit by digit
      {"9007199254740993", 9007199254740992.0},  // beyond: rounded to even
      {"+42", 42},
      {"-1.5", -1.5},
      {".5", 0.5},
      {"5.", 5},
      {"-.5", -0.5},
      {"1e3", 1000},
      {"1E+3", 1000},
      {"2.5e-1", 0.25},
      {"1_000", 1000},
      {"1_000.2_5", 1000.25},
      {"1e1_0", 1e10},
      {"0_7", 7},
      {"0x1.8p1", 3},
      {"0X1P-2", 0.25},
      {"-0x10p0", -16},
      {"0x_1p4", 16},
      {"0x1_0p0", 16},
      {"0x.8p1", 1},
      {"0xA.8p0", 10.5},
      {"inf", kInf},
      {"+Inf", kInf},
      {"-INFINITY", -kInf},
      {"Infinity", kInf},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1e-400", 0},  // underflow reads as zero
      {"-1e-400", -0.0},
      {"4.9e-324", 5e-324},  // smallest subnormal
      {"0x1p-1074", 5e-324},
  };
  for (const auto& c : cases) {
    auto v = parseFloatText(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
    // Equality treats 0 and -0 as the same, so the sign is compared separately; "-1e-400" must
    // give -0.
    EXPECT_EQ(std::signbit(*v), std::signbit(c.value)) << c.text;
  }
  // A long text (over any small buffer) with an underscore in it.
  const std::string longText = "0." + std::string(300, '0') + "1_5";
  // The 1 stands at the 301st decimal and the 5 at the 302nd, hence 1.5e-301.
  EXPECT_EQ(parseFloatText(longText), 1.5e-301);

  for (const char* nan : {"nan", "NaN", "NAN"}) {
    auto v = parseFloatText(nan);
    ASSERT_TRUE(v.has_value()) << nan;
    EXPECT_TRUE(std::isnan(*v)) << nan;
  }
}

TEST(ParseFloatText, RejectedTexts) {
  // Overflow is refused, unlike underflow: 1e309 fails although "inf" is accepted by name. A sign
  // is allowed before inf but not before nan.
  const char* cases[] = {
      "",
      " 1",
      "1 ",
      "+",
      "-",
      ".",
      "e5",
      "1e",
      "1e+",
      "1.2.3",
      "_1",
      "1_",
      "1__0",
      "1_.5",
      "1._5",
      "1_e5",
      "1e_5",
      "1e5_",
      "0x10",
      "0x",
      "0xp1",
      "0x1p",
      "0x1.8",
      "0x1g p1",
      "0x__1p1",
      "+nan",
      "-NaN",
      "nan(1)",
      "in",
      "infin",
      "infinityy",
      "++1",
      "+-1",
      "1e309",
      "-1e309",
      "1e99999999999999999999",
      "0x1p1024",
      "1,5",
      "1d",
      "0b101",
      "\xE2\x88\x9E",
      "auto",
      "none",
      "Inf1",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(parseFloatText(text).has_value()) << '"' << text << '"';
  }
}

TEST(ParseIntText, SignedDecimalInRange) {
  EXPECT_EQ(parseIntText("0"), 0);
  EXPECT_EQ(parseIntText("+12"), 12);
  EXPECT_EQ(parseIntText("-12"), -12);
  EXPECT_EQ(parseIntText("007"), 7);
  EXPECT_EQ(parseIntText("9223372036854775807"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(parseIntText("-9223372036854775808"), std::numeric_limits<int64_t>::min());
  // One step past either end is refused, not clamped, and the underscores that parseFloatText
  // takes are refused here.
  for (const char* text : {"", "+", "-", "+-1", "-+1", "1.0", "1e3", "1_000", " 1", "1 ", "0x10",
                           "9223372036854775808", "-9223372036854775809"}) {
    EXPECT_FALSE(parseIntText(text).has_value()) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace wendlow
