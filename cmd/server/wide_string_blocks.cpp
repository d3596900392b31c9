#include "cmd/server/wide_string_blocks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>

#include "cmd/server/byte_block.h"
#include "cmd/server/reply_escape_block.h"
#include "wendlow/base/json_reader.h"
#include "wendlow/base/utf8.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define WENDLOW_WIDE_BLOCKS 1
#define WENDLOW_WIDE "avx512f,avx512bw,bmi,bmi2,popcnt"
#define WENDLOW_COMPRESS WENDLOW_WIDE ",avx512vbmi,avx512vbmi2"
#endif

namespace wendlow::server {

namespace {

using Byte = unsigned char;
constexpr size_t blockSize = 64;

std::atomic<bool> wideWanted{true};

}  // namespace

#if defined(WENDLOW_WIDE_BLOCKS)

bool processorHasWideBlocks() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  return has;
}

bool processorCompressesBytes() {
  static const bool can = processorHasWideBlocks() && __builtin_cpu_supports("avx512vbmi") &&
                          __builtin_cpu_supports("avx512vbmi2");
  return can;
}

#else

bool processorHasWideBlocks() { return false; }
bool processorCompressesBytes() { return false; }

#endif

void useWideStringBlocks(bool wide) { wideWanted.store(wide, std::memory_order_relaxed); }

bool wideStringBlocksInUse() {
  return processorHasWideBlocks() && wideWanted.load(std::memory_order_relaxed);
}

bool byteCompressionInUse() {
  return processorCompressesBytes() && wideWanted.load(std::memory_order_relaxed);
}

#if defined(WENDLOW_WIDE_BLOCKS)

namespace {

// The `len` bytes at `p` (len <= 64), zeros past them; nothing past them is
// read.
[[gnu::target(WENDLOW_WIDE), gnu::always_inline]] inline __m512i loadBlock(const Byte* p,
                                                                           size_t len) {
  if (len == blockSize) return _mm512_loadu_si512(p);
  return _mm512_maskz_loadu_epi8(firstBytes(len), p);
}

[[gnu::target(WENDLOW_WIDE), gnu::always_inline]] inline uint64_t equal(__m512i v, char c) {
  return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(c));
}

[[gnu::target(WENDLOW_WIDE), gnu::always_inline]] inline uint64_t below(__m512i v, char c) {
  return _mm512_cmplt_epu8_mask(v, _mm512_set1_epi8(c));
}

[[gnu::target(WENDLOW_WIDE), gnu::always_inline]] inline uint64_t hexDigits(__m512i v) {
  const __m512i digit = _mm512_sub_epi8(v, _mm512_set1_epi8('0'));
  const __m512i letter =
      _mm512_sub_epi8(_mm512_or_si512(v, _mm512_set1_epi8(0x20)), _mm512_set1_epi8('a'));
  return _mm512_cmple_epu8_mask(digit, _mm512_set1_epi8(9)) |
         _mm512_cmple_epu8_mask(letter, _mm512_set1_epi8(5));
}

}  // namespace

[[gnu::target(WENDLOW_WIDE)]] StringPartScan scanStringPartWide(std::string_view text, size_t from,
                                                                size_t to) {
  const auto* p = reinterpret_cast<const Byte*>(text.data());
  uint64_t carry = 0;     // the block's first byte is escaped
  uint64_t hexCarry = 0;  // its first bytes are digits of a \u begun before
  for (size_t r = from; r < to; r += blockSize) {
    const size_t len = std::min(blockSize, to - r);
    const __m512i v = loadBlock(p + r, len);
    const uint64_t escaped = escapedBytes(equal(v, '\\'), carry);
    uint64_t faults = below(v, 0x20);
    uint64_t digits = hexCarry;  // bytes that must be hex digits
    hexCarry = 0;
    if (const uint64_t others = escaped & ~(equal(v, '"') | equal(v, '\\'))) {
      const uint64_t u = others & equal(v, 'u');
      const uint64_t simple = equal(v, '/') | equal(v, 'b') | equal(v, 'f') | equal(v, 'n') |
                              equal(v, 'r') | equal(v, 't');
      faults |= others & ~(simple | u);
      // Each \u takes the four bytes after it as hex digits, some maybe in
      // the next block.
      digits |= (u << 1) | (u << 2) | (u << 3) | (u << 4);
      const uint64_t late = u >> 60;
      hexCarry = (late | (late >> 1) | (late >> 2) | (late >> 3)) & 0xF;
    }
    if (digits) faults |= digits & ~hexDigits(v);
    if (const uint64_t quotes = equal(v, '"') & ~escaped & firstBytes(len)) {
      const size_t end = static_cast<size_t>(std::countr_zero(quotes));
      // A fault up to the quote, which may be where a \u wanted a digit.
      if (faults & firstBytes(end + 1)) return {StringPartScan::Faulty};
      return {StringPartScan::Closed, r + end + 1};
    }
    if (faults & firstBytes(len)) return {StringPartScan::Faulty};
  }
  return {StringPartScan::Open};
}

namespace {

int32_t hex4(const Byte* p) {
  int32_t v = 0;
  for (int k = 0; k < 4; ++k) v = v * 16 + hexDigitValue(p[k]);
  return v;
}

// Where the bytes past ASCII in the first `len` bytes of the block at
// content[at] stop being whole valid sequences inside those bytes: `len`
// when they all are.
size_t wholeSequencesUpTo(std::string_view content, size_t at, uint64_t high, size_t len) {
  for (high &= firstBytes(len); high;) {
    const size_t k = static_cast<size_t>(std::countr_zero(high));
    const size_t n = utf8SequenceLength(content, at + k);
    if (n == 0 || k + n > len) return k;
    if (k + n >= blockSize) break;
    high &= fromByte(k + n);
  }
  return len;
}

// `v` with each escaped `letter` replaced by `byte`.
[[gnu::target(WENDLOW_WIDE), gnu::always_inline]] inline __m512i spelled(__m512i v,
                                                                         uint64_t escaped,
                                                                         char letter, char byte) {
  return _mm512_mask_mov_epi8(v, escaped & equal(v, letter), _mm512_set1_epi8(byte));
}

// The value of each hex digit of `v`.
[[gnu::target(WENDLOW_COMPRESS), gnu::always_inline]] inline __m512i hexValues(__m512i v) {
  const __m512i low = _mm512_and_si512(v, _mm512_set1_epi8(0x0F));
  const uint64_t letters = _mm512_test_epi8_mask(v, _mm512_set1_epi8(0x40));
  return _mm512_mask_add_epi8(low, letters, low, _mm512_set1_epi8(9));
}

// The \u of `u` whose four hex digits spell an ASCII byte: 00 and a digit
// below 8 first.
[[gnu::target(WENDLOW_COMPRESS), gnu::always_inline]] inline uint64_t asciiEscapesOf(__m512i v,
                                                                                     uint64_t u) {
  const __m512i values = hexValues(v);
  const uint64_t zero = _mm512_cmpeq_epi8_mask(values, _mm512_setzero_si512());
  const uint64_t belowEight = _mm512_cmplt_epu8_mask(values, _mm512_set1_epi8(8));
  return u & (zero >> 1) & (zero >> 2) & (belowEight >> 3);
}

// At each byte, the byte its hex digit and the one before it spell.
[[gnu::target(WENDLOW_COMPRESS), gnu::always_inline]] inline __m512i escapedAsciiBytes(__m512i v) {
  static constexpr auto before = [] {
    std::array<char, 64> index{};
    for (size_t k = 1; k < index.size(); ++k) index[k] = static_cast<char>(k - 1);
    return index;
  }();
  const __m512i values = hexValues(v);
  const __m512i high =
      _mm512_maskz_permutexvar_epi8(~uint64_t{1}, _mm512_loadu_si512(before.data()), values);
  const __m512i shifted = _mm512_and_si512(_mm512_slli_epi16(high, 4), _mm512_set1_epi8(-16));
  return _mm512_or_si512(shifted, values);
}

// Decodes the start of the 64 bytes `v` at content[at], whose escapes are
// `escaped` (the byte after each escaping backslash) with `carry` set when
// the last byte escapes one in the next block, to `to`, as
// decodeWideBlocks does. Returns the bytes read: 0 when none could be.
[[gnu::target(WENDLOW_COMPRESS)]] size_t decodeMixedBlock(char*& to, std::string_view content,
                                                          size_t at, __m512i v, uint64_t escaped,
                                                          uint64_t carry, uint64_t high) {
  const Byte* from = reinterpret_cast<const Byte*>(content.data()) + at;
  // A backslash that escapes a byte of the next block ends the block.
  size_t len = carry ? blockSize - 1 : blockSize;
  uint64_t dropped = escaped >> 1;  // the backslashes that begin escapes
  if (escaped & ~(equal(v, '"') | equal(v, '\\') | equal(v, '/'))) {
    const uint64_t u = escaped & equal(v, 'u');
    // Simple escapes become the byte they stand for, over the escaped letter.
    if (escaped & ~(equal(v, '"') | equal(v, '\\') | equal(v, '/') | u)) {
      v = spelled(v, escaped, 'b', '\b');
      v = spelled(v, escaped, 'f', '\f');
      v = spelled(v, escaped, 'n', '\n');
      v = spelled(v, escaped, 'r', '\r');
      v = spelled(v, escaped, 't', '\t');
    }
    // Each \uXXXX becomes its UTF-8 bytes over the end of its six bytes; a
    // surrogate, or an escape that runs past the block, ends the block.
    // Those of ASCII bytes, the common ones, all at once.
    const uint64_t ascii = asciiEscapesOf(v, u) & firstBytes(len - 4);
    v = _mm512_mask_mov_epi8(v, ascii << 4, escapedAsciiBytes(v));
    dropped |= ascii | (ascii << 1) | (ascii << 2) | (ascii << 3);
    for (uint64_t rest = u & ~ascii; rest; rest &= rest - 1) {
      const size_t k = static_cast<size_t>(std::countr_zero(rest));
      if (k + 4 >= len) {
        len = k - 1;
        break;
      }
      const int32_t cp = hex4(from + k + 1);
      if (cp >= 0xD800 && cp < 0xE000) {
        len = k - 1;
        break;
      }
      char bytes[4];
      const size_t n = encodeUtf8(bytes, static_cast<uint32_t>(cp));
      for (size_t j = 0; j < n; ++j)
        v = _mm512_mask_set1_epi8(v, uint64_t{1} << (k + 5 - n + j), bytes[j]);
      dropped |= firstBytes(5 - n) << k;
    }
  }
  if (high) len = wholeSequencesUpTo(content, at, high, len);
  if (len == 0) return 0;
  const uint64_t kept = ~dropped & firstBytes(len);
  const __m512i decoded = _mm512_maskz_compress_epi8(kept, v);
  const auto written = static_cast<size_t>(_mm_popcnt_u64(kept));
  if (to + blockSize <= reinterpret_cast<const char*>(from) + len) {
    _mm512_storeu_si512(to, decoded);
  } else {
    _mm512_mask_storeu_epi8(to, firstBytes(written), decoded);
  }
  to += written;
  return len;
}

}  // namespace

[[gnu::target(WENDLOW_COMPRESS)]] void decodeWideBlocks(char*& to, std::string_view content,
                                                        size_t& at) {
  const char* base = content.data();
  char* o = to;
  size_t r = at;
  while (content.size() - r >= blockSize) {
    const __m512i v = _mm512_loadu_si512(base + r);
    const uint64_t backslashes = equal(v, '\\');
    const uint64_t high = _mm512_movepi8_mask(v);
    // Stores of 64 bytes land on bytes of the block, already read.
    if ((backslashes | high) == 0) {
      _mm512_storeu_si512(o, v);
      o += blockSize;
      r += blockSize;
      continue;
    }
    uint64_t carry = 0;
    const uint64_t escaped = escapedBytes(backslashes, carry);
    const uint64_t dropOnly = equal(v, '"') | equal(v, '\\') | equal(v, '/');
    if ((carry | high | (escaped & ~dropOnly)) == 0) {
      // The common block of an embedded document: its backslashes are only dropped.
      const uint64_t kept = ~(escaped >> 1);
      _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(kept, v));
      o += _mm_popcnt_u64(kept);
      r += blockSize;
      continue;
    }
    const size_t read = decodeMixedBlock(o, content, r, v, escaped, carry, high);
    if (read == 0) break;
    r += read;
  }
  to = o;
  at = r;
}

[[gnu::target(WENDLOW_WIDE)]] size_t escapeBlocksWide(Byte*& o, const Byte* last,
                                                      std::string_view text, size_t r, size_t end) {
  const auto* p = reinterpret_cast<const Byte*>(text.data());
  alignas(64) Byte in[blockSize + escapeBlockOverrun] = {};
  // The end of the escape is held apart: stores through it could be
  // stores to it.
  Byte* out = o;
  while (r < end && out <= last) {
    const size_t len = std::min(blockSize, text.size() - r);
    const __m512i v = loadBlock(p + r, len);
    const uint64_t special = below(v, 0x20) | _mm512_movepi8_mask(v) | equal(v, '"') |
                             equal(v, '\\') | equal(v, '<') | equal(v, '>') | equal(v, '&');
    // The last blocks are copied first: a block reads past itself.
    const Byte* src = p + r;
    if (text.size() - r < blockSize + escapeBlockOverrun) {
      _mm512_store_si512(in, v);
      src = in;
    }
    r += escapeSpecials(out, src, len, special & firstBytes(len), text, r);
  }
  o = out;
  return r;
}

[[gnu::target(WENDLOW_WIDE)]] size_t wideEscapeGrowth(std::string_view text,
                                                      RareEscapeGrowth rare) {
  const auto* p = reinterpret_cast<const Byte*>(text.data());
  size_t growth = 0;
  for (size_t r = 0; r < text.size();) {
    const size_t len = std::min(blockSize, text.size() - r);
    const __m512i v = loadBlock(p + r, len);
    // Zeros past the text count as control bytes: they are masked off.
    const uint64_t valid = firstBytes(len);
    growth += static_cast<size_t>(_mm_popcnt_u64(equal(v, '"') | equal(v, '\\')));
    growth +=
        5 * static_cast<size_t>(_mm_popcnt_u64(equal(v, '<') | equal(v, '>') | equal(v, '&')));
    const uint64_t controls = below(v, 0x20) & valid;
    const uint64_t highBytes = _mm512_movepi8_mask(v);
    if ((controls | highBytes) == 0) {
      r += len;
    } else {
      r = rare(text, r, len, controls, highBytes, growth);
    }
  }
  return growth;
}

#else

StringPartScan scanStringPartWide(std::string_view, size_t, size_t) { return {}; }
void decodeWideBlocks(char*&, std::string_view, size_t&) {}
size_t escapeBlocksWide(unsigned char*&, const unsigned char*, std::string_view, size_t r, size_t) {
  return r;
}
size_t wideEscapeGrowth(std::string_view, RareEscapeGrowth) { return 0; }

#endif

}  // namespace wendlow::server
