#include "cmd/server/json_string_scan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "cmd/server/byte_block.h"
#include "cmd/server/reply_escape_block.h"
#include "cmd/server/wide_string_blocks.h"
#include "wendlow/base/json_reader.h"
#include "wendlow/base/utf8.h"
#include "wendlow/base/work_threads.h"

namespace wendlow::server {

namespace {

using Byte = unsigned char;
constexpr size_t blockSize = ByteBlock::size;

// Copies `n` bytes (n <= 64) in 16-byte steps: both sides must allow 15
// bytes more to be read and written.
inline void copyRun(Byte* to, const Byte* from, size_t n) {
  for (size_t k = 0; k < n; k += 16) std::memcpy(to + k, from + k, 16);
}

// The next `len` bytes of `from` into `to`, with a fixed-size copy for a
// whole block.
inline void loadBlock(Byte* to, const Byte* from, size_t len) {
  if (len == blockSize) {
    std::memcpy(to, from, blockSize);
  } else {
    std::memcpy(to, from, len);
  }
}

int32_t hex4(const Byte* p) {
  int32_t v = 0;
  for (int k = 0; k < 4; ++k) v = v * 16 + hexDigitValue(p[k]);
  return v;
}

// Bytes the reply does not copy as they are: escaped ones, and bytes past
// ASCII, which are checked.
uint64_t escapedBytes(const ByteBlock& block) {
  return block.below(0x20) | block.nonAscii() | block.anyOf<'"', '\\', '<', '>', '&'>();
}

// The block of the text at `r`; a last, shorter one is copied into `tail`
// so that no read passes the text's end. `len` is how many bytes are the
// text's.
const Byte* blockAt(const Byte* p, size_t n, size_t r, Byte* tail, size_t& len) {
  len = std::min(blockSize, n - r);
  if (len == blockSize) return p + r;
  std::memcpy(tail, p + r, len);
  return tail;
}

}  // namespace

namespace {

// A string from this size on is checked and decoded in pieces on several
// threads, up to the most, each piece at least a MiB.
constexpr size_t parallelStringSize = size_t{2} << 20;
constexpr size_t leastStringPiece = size_t{1} << 20;
constexpr unsigned mostStringThreads = 8;

// Whether a piece of a well-formed string may start after byte `c`: a byte
// that is neither part of an escape nor of a UTF-8 sequence.
bool endsNothing(Byte c) {
  if (c < 0x20 || c >= 0x7F || c == '\\' || c == '"' || c == '/') return false;
  if ((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')) return false;
  return c != 'n' && c != 'r' && c != 't' && c != 'u';
}

// Where the pieces of s[first, last) start; `last` at the end. In a
// well-formed string, no escape and no UTF-8 sequence spans two pieces.
std::vector<size_t> stringCuts(const char* s, size_t first, size_t last) {
  const size_t size = last - first;
  const size_t pieces = std::min<size_t>(mostStringThreads, size / leastStringPiece);
  std::vector<size_t> cuts{first};
  for (size_t k = 1; k < pieces; ++k) {
    size_t at = std::max(cuts.back() + 1, first + k * size / pieces);
    while (at < last && !endsNothing(static_cast<Byte>(s[at - 1]))) ++at;
    if (at >= last) break;
    cuts.push_back(at);
  }
  cuts.push_back(last);
  return cuts;
}

// Runs `work` for each of `pieces`, on as many threads up to `most`; one
// piece on the calling thread alone.
void forEachPieceOf(size_t pieces, unsigned most, const std::function<void(size_t)>& work) {
  if (pieces == 1) {
    work(0);
    return;
  }
  std::atomic<size_t> next{0};
  const unsigned threads = ThreadsFor(pieces, 1, most);
  RunOnThreads(threads - 1, [&] {
    for (size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < pieces;) work(k);
  });
}

// Looks at text[from, to) as findStringEnd does, from a byte that no
// escape runs into.
StringPartScan scanStringPartPortable(std::string_view text, size_t from, size_t to) {
  const auto* p = reinterpret_cast<const Byte*>(text.data());
  const size_t n = to;
  alignas(16) Byte tail[blockSize] = {};
  uint64_t carry = 0;     // the block's first byte is escaped
  uint64_t hexCarry = 0;  // its first bytes are digits of a \u begun before
  for (size_t r = from; r < n; r += blockSize) {
    size_t len;
    const Byte* src = blockAt(p, n, r, tail, len);
    const ByteBlock block(src);
    const uint64_t escaped = server::escapedBytes(block.equal('\\'), carry);
    uint64_t faults = block.below(0x20);
    uint64_t digits = hexCarry;  // bytes that must be hex digits
    hexCarry = 0;
    // Most escapes are of a quote or a backslash, found with the backslashes;
    // only the others are looked at further.
    if (const uint64_t others = escaped & ~block.anyOf<'"', '\\'>()) {
      const uint64_t u = others & block.equal('u');
      faults |= others & ~(block.anyOf<'/', 'b', 'f', 'n', 'r', 't'>() | u);
      // Each \u takes the four bytes after it as hex digits, some maybe in
      // the next block.
      digits |= (u << 1) | (u << 2) | (u << 3) | (u << 4);
      const uint64_t late = u >> 60;
      hexCarry = (late | (late >> 1) | (late >> 2) | (late >> 3)) & 0xF;
    }
    if (digits) faults |= digits & ~block.hexDigits();
    if (const uint64_t quotes = block.equal('"') & ~escaped & firstBytes(len)) {
      const size_t end = static_cast<size_t>(std::countr_zero(quotes));
      // A fault up to the quote, which may be where a \u wanted a digit.
      if (faults & firstBytes(end + 1)) return {StringPartScan::Faulty};
      return {StringPartScan::Closed, r + end + 1};
    }
    if (faults & firstBytes(len)) return {StringPartScan::Faulty};
  }
  return {StringPartScan::Open};
}

StringPartScan scanStringPart(std::string_view text, size_t from, size_t to) {
  if (wideStringBlocksInUse()) return scanStringPartWide(text, from, to);
  return scanStringPartPortable(text, from, to);
}

}  // namespace

std::optional<size_t> findStringEnd(std::string_view text, size_t open) {
  const size_t first = open + 1;
  auto ending = [](const StringPartScan& scan) -> std::optional<std::optional<size_t>> {
    if (scan.kind == StringPartScan::Closed) return scan.end;
    if (scan.kind == StringPartScan::Faulty) return std::optional<size_t>();
    return std::nullopt;
  };
  if (text.size() - first < parallelStringSize)
    return ending(scanStringPart(text, first, text.size())).value_or(std::nullopt);
  // A long rest is looked at in pieces on several threads; the first piece
  // that finds the end or a fault tells. Pieces past the end look at text
  // that is no part of the string, and what they find is not read.
  const std::vector<size_t> cuts = stringCuts(text.data(), first, text.size());
  std::vector<StringPartScan> scans(cuts.size() - 1);
  forEachPieceOf(scans.size(), mostStringThreads,
                 [&](size_t k) { scans[k] = scanStringPart(text, cuts[k], cuts[k + 1]); });
  for (const StringPartScan& scan : scans)
    if (auto end = ending(scan)) return *end;
  return std::nullopt;
}

namespace {

// What decodeSpan made of its bytes: those decoded in place end at `end`;
// when decoding would have passed the bytes still unread, the decoded rest
// is in `overflow` instead, and `overflowed` is set.
struct DecodedSpan {
  size_t end;
  bool overflowed = false;
  std::string overflow;
};

// Decodes s[r, last), the content of a well-formed JSON string literal or
// a part of it that starts and ends between escapes and between UTF-8
// sequences, over itself from s[w] on (w <= r).
DecodedSpan decodeSpan(char* s, size_t r, size_t w, size_t last) {
  const auto* p = reinterpret_cast<const Byte*>(s);
  const std::string_view content(s, last);
  // Each block is decoded from a copy into `out`, then stored over the text
  // where the decoded part ends, which never passes the bytes still unread.
  alignas(16) Byte in[blockSize + 16] = {};
  alignas(16) Byte out[4 * blockSize + 16];
  const bool compress = byteCompressionInUse();
  while (r < last) {
    if (compress && last - r >= blockSize) {
      char* to = s + w;
      decodeWideBlocks(to, content, r);
      w = static_cast<size_t>(to - s);
      if (r == last) break;
    }
    const size_t len = std::min(blockSize, last - r);
    loadBlock(in, p + r, len);
    const ByteBlock block(in);
    const uint64_t valid = firstBytes(len);
    // The block starts where an escape or a sequence does: nothing carries in.
    uint64_t carry = 0;
    const uint64_t escaped = server::escapedBytes(block.equal('\\') & valid, carry);
    // A backslash before ", \\ or / is only dropped: the byte after it stands
    // for itself.
    const uint64_t dropped = ((escaped & block.anyOf<'"', '\\', '/'>()) >> 1) & valid;
    uint64_t special = ((escaped >> 1) | (carry << 63) | block.nonAscii()) & valid;
    // An escape that runs past the block is read again at the start of the next.
    const bool more = r + len < last;
    bool cut = false;
    size_t i = 0, o = 0;  // bytes of the block read, decoded bytes in `out`
    while (special) {
      const size_t k = static_cast<size_t>(std::countr_zero(special));
      copyRun(out + o, in + i, k - i);
      o += k - i;
      if (dropped >> k & 1) {
        i = k + 1;
        special &= special - 1;
        continue;
      }
      i = k;
      if (in[k] == '\\') {
        if (more && k + 2 > len) {
          cut = true;
          break;
        }
        if (const char simple = jsonSimpleEscape(in[k + 1])) {
          out[o++] = static_cast<Byte>(simple);
          i = k + 2;
        } else {
          // A high surrogate takes the low one right after it, when there is one.
          if (more && k + 12 > len) {
            cut = true;
            break;
          }
          int32_t cp = hex4(in + k + 2);
          size_t used = 6;
          if (cp >= 0xD800 && cp < 0xDC00) {
            const int32_t lo =
                k + 12 <= len && in[k + 6] == '\\' && in[k + 7] == 'u' ? hex4(in + k + 8) : -1;
            if (lo >= 0xDC00 && lo < 0xE000) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
              used = 12;
            } else {
              cp = 0xFFFD;
            }
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            cp = 0xFFFD;
          }
          o += encodeUtf8(reinterpret_cast<char*>(out + o), static_cast<uint32_t>(cp));
          i = k + used;
        }
      } else if (const size_t n = utf8SequenceLength(content, r + k)) {
        // A well-formed sequence stays; it may end past the block, in bytes
        // not yet overwritten.
        std::memcpy(out + o, p + r + k, n);
        o += n;
        i = k + n;
      } else {
        // Any other byte past ASCII is replaced.
        static constexpr Byte replacement[] = {0xEF, 0xBF, 0xBD};
        std::memcpy(out + o, replacement, 3);
        o += 3;
        i = k + 1;
      }
      if (i >= len) break;
      special &= fromByte(i);
    }
    if (!cut && i < len) {
      copyRun(out + o, in + i, len - i);
      o += len - i;
      i = len;
    }
    if (w + o > r + i) {
      // No room: the rest is decoded by the reader.
      DecodedSpan span{w, true, std::string(reinterpret_cast<const char*>(out), o)};
      std::string rest = "\"";
      rest.append(s + r + i, last - r - i);
      rest += '"';
      JsonReader reader(rest);
      std::string decoded;
      (void)reader.readString(decoded);  // already validated
      span.overflow += decoded;
      return span;
    }
    std::memcpy(s + w, out, o);
    w += o;
    r += i;
  }
  return DecodedSpan{w, false, {}};
}

}  // namespace

std::string_view decodeStringInPlace(std::string& text, size_t begin, size_t end,
                                     std::string& spill) {
  char* s = text.data();
  const size_t last = end - 1;  // the closing quote
  if (last - begin - 1 < parallelStringSize) {
    DecodedSpan span = decodeSpan(s, begin + 1, begin, last);
    if (!span.overflowed) return std::string_view(s + begin, span.end - begin);
    spill.assign(s + begin, span.end - begin);
    spill += span.overflow;
    return spill;
  }
  // Each piece is decoded over its own start on a thread of its own (the
  // first over the opening quote on), then the pieces are moved together,
  // in order.
  const std::vector<size_t> cuts = stringCuts(s, begin + 1, last);
  const size_t pieces = cuts.size() - 1;
  auto pieceStart = [&](size_t k) { return k == 0 ? begin : cuts[k]; };
  std::vector<DecodedSpan> spans(pieces);
  forEachPieceOf(pieces, mostStringThreads,
                 [&](size_t k) { spans[k] = decodeSpan(s, cuts[k], pieceStart(k), cuts[k + 1]); });
  bool overflowed = false;
  for (const DecodedSpan& span : spans) overflowed = overflowed || span.overflowed;
  if (overflowed) {
    spill.clear();
    for (size_t k = 0; k < pieces; ++k) {
      spill.append(s + pieceStart(k), spans[k].end - pieceStart(k));
      spill += spans[k].overflow;
    }
    return spill;
  }
  size_t w = spans[0].end;
  for (size_t k = 1; k < pieces; ++k) {
    const size_t size = spans[k].end - cuts[k];
    std::memmove(s + w, s + cuts[k], size);
    w += size;
  }
  return std::string_view(s + begin, w - begin);
}

namespace {

// What control bytes and bytes past ASCII add to the escape of the block
// text[r, r + len); returns where the next block starts, past a sequence
// that ends beyond this one.
size_t rareEscapeGrowth(std::string_view text, size_t r, size_t len, uint64_t controls,
                        uint64_t high, size_t& growth) {
  const auto* p = reinterpret_cast<const Byte*>(text.data());
  for (; controls; controls &= controls - 1)
    growth += asciiEscapes[p[r + static_cast<size_t>(std::countr_zero(controls))]].size - 1u;
  for (high &= firstBytes(len); high;) {
    const size_t at = r + static_cast<size_t>(std::countr_zero(high));
    const size_t n = utf8SequenceLength(text, at);
    if (n == 0) {
      growth += 5;  // \ufffd for one byte
    } else if (n == 3 && isLineSeparator(p + at)) {
      growth += 3;
    }
    const size_t resume = at + std::max<size_t>(n, 1) - r;
    if (resume >= len) return r + resume;
    high &= fromByte(resume);
  }
  return r + len;
}

// What the escape of `text` adds to its length, a block at a time.
size_t escapeGrowthPortable(std::string_view text) {
  const auto* p = reinterpret_cast<const Byte*>(text.data());
  const size_t n = text.size();
  size_t growth = 0;
  alignas(16) Byte tail[blockSize] = {};
  for (size_t r = 0; r < n;) {
    size_t len;
    const Byte* src = blockAt(p, n, r, tail, len);
    const ByteBlock block(src);
    const uint64_t valid = firstBytes(len);
    growth += static_cast<size_t>(std::popcount(block.anyOf<'"', '\\'>() & valid));
    growth += 5 * static_cast<size_t>(std::popcount(block.anyOf<'<', '>', '&'>() & valid));
    r = rareEscapeGrowth(text, r, len, block.below(0x20) & valid, block.nonAscii(), growth);
  }
  return growth;
}

// The length of the escape of `text`, quotes left out.
size_t escapedLength(std::string_view text) {
  if (wideStringBlocksInUse()) return text.size() + wideEscapeGrowth(text, rareEscapeGrowth);
  return text.size() + escapeGrowthPortable(text);
}

}  // namespace

size_t jsonStringLength(std::string_view text) { return escapedLength(text) + 2; }

namespace {

// Escapes the blocks of `text` from `r` on to `o`, which allows
// jsonStringSlack bytes more to be written, while `r` is before `end` and
// `o` not past `last`; returns where it stopped in the text.
size_t escapeBlocksPortable(Byte*& o, const Byte* last, std::string_view text, size_t r,
                            size_t end) {
  const auto* p = reinterpret_cast<const Byte*>(text.data());
  alignas(16) Byte in[blockSize + escapeBlockOverrun] = {};
  // The end of the escape is held apart: stores through it could be
  // stores to it.
  Byte* out = o;
  while (r < end && out <= last) {
    const size_t len = std::min(blockSize, text.size() - r);
    // The last blocks are copied first: a block reads past itself.
    const Byte* src = p + r;
    if (text.size() - r < blockSize + escapeBlockOverrun) {
      std::memcpy(in, src, len);
      src = in;
    }
    const uint64_t special = escapedBytes(ByteBlock(src)) & firstBytes(len);
    r += escapeSpecials(out, src, len, special, text, r);
  }
  o = out;
  return r;
}

size_t escapeBlocks(Byte*& o, const Byte* last, std::string_view text, size_t r, size_t end) {
  if (wideStringBlocksInUse()) return escapeBlocksWide(o, last, text, r, end);
  return escapeBlocksPortable(o, last, text, r, end);
}

// No end to the room.
const Byte* const anywhere = reinterpret_cast<const Byte*>(~uintptr_t{0});

// Escapes `text` to `out`, which allows jsonStringSlack bytes more to be
// written; returns the end of what it wrote.
Byte* escapeText(Byte* o, std::string_view text) {
  escapeBlocks(o, anywhere, text, 0, text.size());
  return o;
}

// The most a block's escape takes: six bytes for each, a sequence that
// ends past the block, and the slack.
constexpr size_t blockEscapeRoom = 6 * blockSize + 4 + jsonStringSlack;

// Escapes `text` to `out` and writes nothing past the end of the escape:
// its last blocks go through a buffer of their own.
Byte* escapeTextExactly(Byte* o, std::string_view text) {
  // A block takes at most 3 bytes past itself; what is left after it then
  // still escapes to more than the slack.
  constexpr size_t direct = blockSize + 4 + jsonStringSlack;
  const size_t r =
      escapeBlocks(o, anywhere, text, 0, text.size() >= direct ? text.size() - direct + 1 : 0);
  Byte rest[6 * direct + jsonStringSlack];
  Byte* end = rest;
  escapeBlocks(end, anywhere, text, r, text.size());
  std::memcpy(o, rest, static_cast<size_t>(end - rest));
  return o + (end - rest);
}

}  // namespace

size_t oneStringPassRoom(size_t textSize) { return textSize + textSize / 2 + blockEscapeRoom + 2; }

void appendEscapedString(std::string& out, std::string_view text) {
  out.reserve(out.size() + oneStringPassRoom(text.size()));
  out += '"';
  for (size_t r = 0; r < text.size();) {
    if (out.capacity() - out.size() < blockEscapeRoom)
      out.reserve(std::max(2 * out.capacity(), out.size() + blockEscapeRoom));
    const size_t used = out.size();
    // Written up to the capacity, then cut to what the blocks took.
    out.resize_and_overwrite(out.capacity(), [&](char* buffer, size_t room) {
      auto* o = reinterpret_cast<Byte*>(buffer) + used;
      const Byte* last = reinterpret_cast<Byte*>(buffer) + room - blockEscapeRoom;
      r = escapeBlocks(o, last, text, r, text.size());
      return static_cast<size_t>(reinterpret_cast<char*>(o) - buffer);
    });
  }
  out += '"';
}

char* writeJsonString(char* out, std::string_view text) {
  auto* o = reinterpret_cast<Byte*>(out);
  *o++ = '"';
  o = escapeText(o, text);
  *o++ = '"';
  return reinterpret_cast<char*>(o);
}

namespace {

// A text is escaped in pieces of about this size, on as many threads as
// there are pieces, up to the most; one shorter than two pieces on the
// calling thread alone. At 19 MiB of XML, eight threads write the reply in
// under half the time one takes: the passes are bound by memory.
constexpr size_t replyPieceSize = size_t{1} << 20;
constexpr unsigned mostReplyThreads = 8;

}  // namespace

JsonStringPieces::JsonStringPieces(std::string_view text) : text_(text) {
  const size_t pieces = std::max<size_t>(1, text.size() / replyPieceSize);
  cuts_.push_back(0);
  for (size_t k = 1; k < pieces; ++k) {
    // A piece starts at an ASCII byte: no UTF-8 sequence is split, and each
    // piece escapes as it does inside the whole text.
    size_t at = std::max(cuts_.back() + 1, k * text.size() / pieces);
    while (at < text.size() && static_cast<Byte>(text[at]) >= 0x80) ++at;
    if (at >= text.size()) break;
    cuts_.push_back(at);
  }
  cuts_.push_back(text.size());
  std::vector<size_t> lengths(cuts_.size() - 1);
  forEachPiece([&](size_t k) { lengths[k] = escapedLength(piece(k)); });
  offsets_.reserve(lengths.size());
  size_t at = 1;  // past the opening quote
  for (size_t length : lengths) {
    offsets_.push_back(at);
    at += length;
  }
  length_ = at + 1;
}

std::string_view JsonStringPieces::piece(size_t k) const {
  return text_.substr(cuts_[k], cuts_[k + 1] - cuts_[k]);
}

void JsonStringPieces::forEachPiece(const std::function<void(size_t)>& work) const {
  forEachPieceOf(cuts_.size() - 1, mostReplyThreads, work);
}

char* JsonStringPieces::write(char* out) const { return write(out, {}); }

char* JsonStringPieces::write(char* out, const std::function<void(size_t n)>& written) const {
  auto* o = reinterpret_cast<Byte*>(out);
  o[0] = '"';
  const size_t last = offsets_.size() - 1;
  // Which pieces are done, and how many from the first on.
  std::mutex doneMutex;
  std::vector<bool> done(written ? offsets_.size() : 0);
  size_t doneFirst = 0;
  // Every piece but the last ends where the next begins: it must not write
  // past its end, as the last may.
  forEachPiece([&](size_t k) {
    if (k == last) {
      escapeText(o + offsets_[k], piece(k));
      return;  // it may still be scribbled past, up to the closing quote
    }
    escapeTextExactly(o + offsets_[k], piece(k));
    if (!written) return;
    std::lock_guard lock(doneMutex);
    done[k] = true;
    const size_t before = doneFirst;
    while (doneFirst < last && done[doneFirst]) ++doneFirst;
    if (doneFirst > before) written(offsets_[doneFirst]);
  });
  o[length_ - 1] = '"';
  return out + length_;
}

}  // namespace wendlow::server
