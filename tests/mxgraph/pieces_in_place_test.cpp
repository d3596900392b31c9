#include "wendlow/mxgraph/pieces_in_place.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace wendlow {
namespace {

// Piece k: its number and a run of letters whose length varies with k.
std::string pieceText(size_t k) {
  return std::to_string(k) + std::string(k * 7 % 23, static_cast<char>('a' + k % 26)) + ";";
}

const WritePiece kWritePiece = [](size_t k, std::string& text) { text += pieceText(k); };

// Laid from `first` as far as the room holds, in order, on any number of
// threads; the first piece that does not fit is reported with its size.
TEST(LayPieces, InOrderAsFarAsTheRoomHolds) {
  constexpr size_t kFirst = 3;
  constexpr size_t kCount = 500;
  constexpr size_t kFitting = 400;
  std::string expected;
  for (size_t k = kFirst; k < kFitting; ++k) expected += pieceText(k);
  for (const unsigned threads : {1u, 3u, 8u}) {
    // One byte short of the next piece, and a byte past the room that must
    // stay untouched.
    std::vector<char> room(expected.size() + pieceText(kFitting).size() - 1 + 1, '#');
    const PiecesLaid laid =
        LayPieces(kFirst, kCount, std::span(room.data(), room.size() - 1), threads, kWritePiece);
    EXPECT_EQ(laid.end, kFitting) << threads << " threads";
    EXPECT_EQ(laid.bytes, expected.size()) << threads << " threads";
    EXPECT_EQ(laid.unfitBytes, pieceText(kFitting).size()) << threads << " threads";
    EXPECT_EQ(std::string(room.data(), expected.size()), expected) << threads << " threads";
    EXPECT_EQ(room.back(), '#') << threads << " threads";
  }
}

TEST(LayPieces, AllFitting) {
  std::string expected;
  for (size_t k = 0; k < 1000; ++k) expected += pieceText(k);
  std::vector<char> room(expected.size());
  const PiecesLaid laid = LayPieces(0, 1000, room, 6, kWritePiece);
  EXPECT_EQ(laid.end, 1000u);
  EXPECT_EQ(laid.unfitBytes, 0u);
  EXPECT_EQ(std::string(room.data(), laid.bytes), expected);
}

// A piece that cannot be written ends the call with its exception once
// every thread has returned, also while other threads wait for it.
TEST(LayPieces, APieceThatThrowsEndsTheCall) {
  const WritePiece throwing = [](size_t k, std::string& text) {
    if (k == 37) throw std::runtime_error("piece 37");
    text += pieceText(k);
  };
  for (const unsigned threads : {1u, 4u, 8u}) {
    std::vector<char> room(1 << 20);
    EXPECT_THROW(LayPieces(0, 2000, room, threads, throwing), std::runtime_error)
        << threads << " threads";
  }
}

}  // namespace
}  // namespace wendlow
