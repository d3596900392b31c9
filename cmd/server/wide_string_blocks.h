#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wendlow::server {

// The passes over the large JSON strings of the API (the posted document,
// the XML sent back) on 64-byte blocks held in one AVX-512 register each.
// The build is for plain x86-64: these run only where the processor has the
// instructions, and the portable passes give the same bytes everywhere.

// Whether the processor has AVX-512 BW with BMI2 and POPCNT, which the
// scans and the escaping below need; decodeWideBlocks also needs VBMI and
// VBMI2 (byte permutes and compression).
bool processorHasWideBlocks();
bool processorCompressesBytes();

// Whether the string passes use the wide blocks where the processor has
// them (the default) or the portable ones alone.
void useWideStringBlocks(bool wide);
bool wideStringBlocksInUse();
bool byteCompressionInUse();

// What a look at a part of a string literal found: the literal's end (just
// past its closing quote), a fault, or neither.
struct StringPartScan {
  enum Kind { Open, Closed, Faulty } kind = Open;
  size_t end = 0;
};

// Looks at text[from, to), a part of a string literal that starts at a byte
// no escape runs into, for its closing quote and for faults: raw control
// bytes, unknown escapes, \u without four hex digits.
StringPartScan scanStringPartWide(std::string_view text, size_t from, size_t to);

// Decodes content[at, ...), a part of a well-formed literal's content that
// starts between escapes and sequences, over itself to `to` (to <= content
// + at), block by block while a whole block remains. A block ends early at
// an escape or sequence that runs past it; the decoding stops at one it
// leaves to the general decoder (a surrogate, a byte past ASCII that starts
// no valid sequence). Advances `to` and `at` past what it decoded; never
// writes past content + at.
void decodeWideBlocks(char*& to, std::string_view content, size_t& at);

// Escapes the blocks of `text` from `r` on to `o`, which allows 64 bytes
// more to be written, while `r` is before `end` and `o` not past `last`;
// returns where it stopped in the text.
size_t escapeBlocksWide(unsigned char*& o, const unsigned char* last, std::string_view text,
                        size_t r, size_t end);

// The bytes that control bytes and bytes past ASCII add to the escape of
// the block text[at, at + len), where `controls` and `high` mark them; adds
// them to `growth` and returns where the next block starts (past a
// sequence that ends beyond this block).
using RareEscapeGrowth = size_t (*)(std::string_view text, size_t at, size_t len, uint64_t controls,
                                    uint64_t high, size_t& growth);

// How many bytes the escape of `text` adds to its length.
size_t wideEscapeGrowth(std::string_view text, RareEscapeGrowth rare);

}  // namespace wendlow::server
