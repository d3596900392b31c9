// The block readings of one kind of processor, included inside that kind's
// namespace after it defines masksOf, prefixXor and popcount; no include
// guard, as each kind includes it once.

inline uint64_t escapedOf(uint64_t backslash, StringState& state) {
  uint64_t escaped = 0;
  if (state.escapeNext) {
    escaped = 1;
    backslash &= ~uint64_t{1};
  }
  state.escapeNext = false;
  while (backslash != 0) {
    const int i = __builtin_ctzll(backslash);
    if (i == 63) {
      state.escapeNext = true;
      break;
    }
    escaped |= uint64_t{1} << (i + 1);
    backslash &= ~(uint64_t{3} << i);
  }
  return escaped;
}

// The bytes of a block inside strings, opening quotes included.
inline uint64_t inStringOf(const ByteMasks& m, StringState& state) {
  const uint64_t escaped = escapedOf(m.backslash, state);
  const uint64_t inString = prefixXor(m.quote & ~escaped) ^ state.inStringBefore;
  state.inStringBefore = static_cast<uint64_t>(static_cast<int64_t>(inString) >> 63);
  return inString;
}

// Both keep the state in a local copy, which the compiler holds in
// registers, as it cannot tell that `out` and `state` never overlap.
void read(const char* p, size_t blocks, StringState& carried, Brackets* out) {
  StringState state = carried;
  for (size_t k = 0; k < blocks; ++k, p += kBlock) {
    const ByteMasks m = masksOf(p);
    const uint64_t outside = ~inStringOf(m, state);
    Brackets& b = out[k];
    b.square = m.square & outside;
    b.open = (m.square | m.curly) & outside;
    b.close = m.close & outside;
    b.closes = popcount(b.close);
    b.netDepth = popcount(b.open) - b.closes;
  }
  carried = state;
}

void measure(const char* p, size_t blocks, StringState& carried, DepthChange& total) {
  StringState state = carried;
  DepthChange change = total;
  for (size_t k = 0; k < blocks; ++k, p += kBlock) {
    const ByteMasks m = masksOf(p);
    const uint64_t inString = inStringOf(m, state);
    const uint64_t open = m.square | m.curly;
    change.fromOutside += popcount(open & ~inString) - popcount(m.close & ~inString);
    change.fromInside += popcount(open & inString) - popcount(m.close & inString);
  }
  carried = state;
  total = change;
}
