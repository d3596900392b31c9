/*
 * Checks the low-level writer that puts escaped text and numbers into memory the caller has
 * already sized. The writer is given just a start address, so the caller must reserve the stated
 * bound first and read the end position afterwards; the helpers here do both. Escaping is compared
 * with fixed tables and with a slow reference that handles one byte or sequence at a time, and
 * numbers with the general number functions. The lengths and positions used are chosen around
 * 16-byte blocks, where a fast scan changes its way of working.
 */
#include "wendlow/mxgraph/xml_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "wendlow/base/number_text.h"

namespace wendlow {
namespace {

// Reserves bound bytes, lets put write, then cuts the string at the writer's end position. A bound
// that is too small is not noticed by the writer, which would run past the string, so it has to
// cover the worst case of what put writes.
template <class Put>
std::string written(size_t bound, Put put) {
  std::string out(bound, '\0');
  XmlText text(out.data());
  put(text);
  out.resize(static_cast<size_t>(text.end() - out.data()));
  return out;
}

// The bound depends on the input length alone and must hold for any content, including text in
// which each byte grows into a five-byte entity.
std::string escaped(const std::string& value) {
  return written(XmlText::escapedBound(value.size()),
                 [&](XmlText& text) { text.putEscaped(value); });
}

// Each piece that needs escaping, at every position around the 16-byte steps
// of the scan, between plain text on both sides.
TEST(XmlText, EscapesAtEveryPosition) {
  // EF BF BD is the UTF-8 form of U+FFFD, the replacement character. A malformed sequence is
  // replaced byte by byte, so the overlong pair gives two marks and the surrogate three, while the
  // well-formed U+FFFE and U+FFFF give one for their three bytes. The zero byte needs the counted
  // string constructor, as a literal would end there.
  const struct {
    std::string in;
    std::string out;
  } pieces[] = {
      {"&", "&amp;"},
      {"<", "&lt;"},
      {">", "&gt;"},
      {"\"", "&#34;"},
      {"'", "&#39;"},
      {"\t", "&#x9;"},
      {"\n", "&#xA;"},
      {"\r", "&#xD;"},
      {std::string(1, '\0'), "\xEF\xBF\xBD"},
      {"\x1F", "\xEF\xBF\xBD"},
      {"\x7F", "\x7F"},
      {"\xC3\xA9", "\xC3\xA9"},                                  // é
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},                          // €
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                  // 😀
      {"\xEF\xBF\xBE", "\xEF\xBF\xBD"},                          // U+FFFE
      {"\xEF\xBF\xBF", "\xEF\xBF\xBD"},                          // U+FFFF
      {"\xC3", "\xEF\xBF\xBD"},                                  // truncated
      {"\x80", "\xEF\xBF\xBD"},                                  // stray continuation
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"<a href='x'>", "&lt;a href=&#39;x&#39;&gt;"},
  };
  for (const auto& piece : pieces) {
    // Up to 39 letters in front move the piece through every offset of two 16-byte blocks and into
    // a third. The lengths behind it put it at the very end, just before the end, or a full block
    // away from it. The letters that follow also show that a truncated lead byte does not swallow
    // its neighbour.
    for (size_t before = 0; before < 40; ++before) {
      for (size_t after : {0, 1, 15, 16, 17}) {
        const std::string in = std::string(before, 'a') + piece.in + std::string(after, 'b');
        const std::string out = std::string(before, 'a') + piece.out + std::string(after, 'b');
        ASSERT_EQ(escaped(in), out) << "piece " << piece.out << " after " << before << " bytes";
      }
    }
  }
}

// The plain text is 62 blocks of 16 and a tail of 8. The dense one turns 600 bytes into 2700, so
// nearly all of the escaped bound is in use and no stretch can be copied as it stands.
TEST(XmlText, LongPlainAndDenseTexts) {
  const std::string plain(1000, 'x');
  EXPECT_EQ(escaped(plain), plain);
  std::string dense;
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    dense += "<&";
    expected += "&lt;&amp;";
  }
  EXPECT_EQ(escaped(dense), expected);
  EXPECT_EQ(escaped(""), "");
}

// The escape of one byte or sequence at a time, as the block scan must write it.
std::string escapedByteWise(const std::string& value, bool keepLineBreaks) {
  // Returns the length of the acceptable multi-byte sequence starting at i, or 0 if there is none.
  // Since cont checks the end of the text, byte may be read at a later position only after cont
  // has accepted it.
  auto valid = [&](size_t i) -> size_t {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(value[k]); };
    const auto cont = [&](size_t k) { return k < value.size() && (byte(k) & 0xC0) == 0x80; };
    const unsigned char b = byte(i);
    // C0 and C1 are not lead bytes, as they could only begin an overlong form of a character below
    // U+0080.
    if (b >= 0xC2 && b <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
      const unsigned char b1 = byte(i + 1);
      // E0 followed by less than A0 would be an overlong form, and ED followed by more than 9F
      // would be a surrogate, such as ED A0 80 for U+D800.
      if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 > 0x9F)) return 0;
      if (b == 0xEF && b1 == 0xBF && byte(i + 2) >= 0xBE) return 0;  // U+FFFE, U+FFFF
      return 3;
    }
    if (b >= 0xF0 && b <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      const unsigned char b1 = byte(i + 1);
      // F0 followed by less than 90 is overlong again, and F4 followed by more than 8F lies beyond
      // U+10FFFF.
      if ((b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 > 0x8F)) return 0;
      return 4;
    }
    return 0;
  };
  std::string out;
  for (size_t i = 0; i < value.size();) {
    const char c = value[i];
    const auto b = static_cast<unsigned char>(c);
    // One byte is the default step, so after a malformed lead byte the scan resumes at the very
    // next byte. ED A0 80 therefore gives three replacements.
    size_t take = 1;
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&#34;";
    else if (c == '\'')
      out += "&#39;";
    else if ((c == '\t' || c == '\n' || c == '\r') && keepLineBreaks)
      out += c;
    else if (c == '\t')
      out += "&#x9;";
    else if (c == '\n')
      out += "&#xA;";
    else if (c == '\r')
      out += "&#xD;";
    else if (b < 0x20)
      out += "\xEF\xBF\xBD";
    else if (b < 0x80)
      out += c;
    else if (size_t len = valid(i); len != 0) {
      out.append(value, i, len);
      take = len;
    } else {
      out += "\xEF\xBF\xBD";
      // U+FFFE and U+FFFF are replaced whole.
      if (b == 0xEF && i + 2 < value.size() && value.compare(i + 1, 1, "\xBF") == 0 &&
          static_cast<unsigned char>(value[i + 2]) >= 0xBE)
        take = 3;
    }
    i += take;
  }
  return out;
}

// Texts of every length up to a few blocks, mixing plain runs with entities,
// line breaks, controls and valid and broken UTF-8 at random places, so that
// replacements fall on and across every place of the 16-byte blocks, the
// last block and the tail.
TEST(XmlText, MixedTextsMatchTheByteWiseEscape) {
  // The broken pieces also matter for what they form with their neighbours: C3 followed by 80
  // becomes a valid two-byte character, and E2 82 followed by 80 a valid three-byte one. The
  // expected text therefore cannot be put together piece by piece and has to come from the
  // reference.
  const std::string pieces[] = {"a",
                                "bc",
                                "defgh",
                                "&",
                                "<",
                                ">",
                                "\"",
                                "'",
                                "\t",
                                "\n",
                                "\r",
                                std::string(1, '\0'),
                                "\x1F",
                                "\xC3\xA9",
                                "\xE2\x82\xAC",
                                "\xF0\x9F\x98\x80",
                                "\xEF\xBF\xBE",
                                "\xC3",
                                "\x80",
                                "\xED\xA0\x80",
                                "\xE2\x82",
                                std::string(17, 'p')};
  // The fixed seed gives the same texts in each run, so a failing round can be repeated. The
  // unsigned arithmetic wraps by definition, and the lowest eight bits are dropped because they
  // repeat soonest in a generator of this kind.
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525 + 1013904223;
    return seed >> 8;
  };
  for (int round = 0; round < 4000; ++round) {
    const size_t target = next() % 70;
    // Mostly plain text with a few pieces, or pieces only.
    const bool dense = round % 3 == 0;
    std::string in;
    while (in.size() < target) {
      // There are 22 pieces. A dense round picks among those alone; otherwise the range is 42, and
      // the values 22 to 41 each add a single plain letter.
      const size_t pick = next() % (std::size(pieces) + (dense ? 0 : 20));
      in += pick < std::size(pieces) ? pieces[pick] : std::string(1, 'a' + pick % 26);
    }
    // Both modes run on the same text, so they are held to differ in nothing but tab, newline and
    // carriage return.
    for (bool keep : {false, true}) {
      const std::string got = written(XmlText::escapedBound(in.size()), [&](XmlText& text) {
        keep ? text.putEscapedKeepingLineBreaks(in) : text.putEscaped(in);
      });
      ASSERT_EQ(got, escapedByteWise(in, keep)) << "round " << round << (keep ? " (name)" : "");
    }
  }
}

// The 20 letters push the special characters into the second 16-byte block. Tab and carriage
// return are kept as well as newline, but the ampersand and the control character are still
// replaced.
TEST(XmlText, DiagramNameKeepsLineBreaks) {
  const std::string name = std::string(20, 'n') + "a\tb\nc\rd&\x01";
  EXPECT_EQ(written(XmlText::escapedBound(name.size()),
                    [&](XmlText& text) { text.putEscapedKeepingLineBreaks(name); }),
            std::string(20, 'n') + "a\tb\nc\rd&amp;\xEF\xBF\xBD");
}

// Whole numbers take a short way; every number must still read exactly as
// the general number texts write it.
TEST(XmlText, NumbersMatchTheNumberTexts) {
  // The list gathers borders: both zeros, values that round to zero, neighbours of 1000000 and of
  // 1e15, and the ends of the double range. 9007199254740993 has no double of its own and is
  // stored as the even neighbour ending in 992.
  std::vector<double> values = {0.0,
                                -0.0,
                                1,
                                -1,
                                0.5,
                                -0.00001,
                                0.00004,
                                0.03125,
                                2.00004,
                                0.1 + 0.2,
                                60.25,
                                999999,
                                1000000,
                                -999999,
                                -1000000,
                                123456789,
                                1e15 - 1,
                                1e15,
                                -1e15,
                                1e15 + 2,
                                9007199254740993.0,
                                1e300,
                                -1e300,
                                5e-324,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
  // This covers small whole numbers, exact quarters and products with rounding noise, on both
  // sides of zero.
  for (int i = -3000; i <= 3000; ++i) {
    values.push_back(i);
    values.push_back(i * 0.25);
    values.push_back(i * 333.3);
  }
  // The factor is below ten, so growing from 1 to 1e18 leaves out no power of ten, and whole
  // numbers of very different lengths are tried with both signs.
  for (double v = 1; v < 1e18; v *= 7.3) {
    values.push_back(std::round(v));
    values.push_back(-std::round(v));
  }
  for (double v : values) {
    // The buffer has just kNumberBound bytes, so that constant must be enough for either form of
    // any double in the list.
    EXPECT_EQ(written(XmlText::kNumberBound, [&](XmlText& text) { text.putFixed(v); }),
              floatToString(v))
        << v;
    EXPECT_EQ(written(XmlText::kNumberBound, [&](XmlText& text) { text.putShortest(v); }),
              shortestFloatToString(v))
        << v;
  }
  // The smallest 64-bit integer needs 20 characters and has no positive counterpart in its type,
  // so a writer that simply negates it first would overflow.
  EXPECT_EQ(written(24, [](XmlText& text) { text.putInt(std::numeric_limits<int64_t>::min()); }),
            "-9223372036854775808");
}

}  // namespace
}  // namespace wendlow
