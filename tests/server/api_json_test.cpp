#include "cmd/server/api_json.h"
#include "cmd/server/json_string_scan.h"
#include "cmd/server/wide_string_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace wendlow::server {
namespace {

// The string passes on the portable blocks and on the wide ones (where the
// processor has them) give the same bytes.
class StringBlocks : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !processorHasWideBlocks()) GTEST_SKIP() << "no AVX-512 here";
    useWideStringBlocks(GetParam());
  }
  void TearDown() override { useWideStringBlocks(true); }
};

std::string blocksName(const testing::TestParamInfo<bool>& info) {
  return info.param ? "Wide" : "Portable";
}

class ApiResponseBlocks : public StringBlocks {};
class ApiRequestBlocks : public StringBlocks {};
INSTANTIATE_TEST_SUITE_P(, ApiResponseBlocks, testing::Bool(), blocksName);
INSTANTIATE_TEST_SUITE_P(, ApiRequestBlocks, testing::Bool(), blocksName);

TEST(JsonString, EscapesForHtmlAndReplacesBadUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"<a href=\"x\">&</a>", "\"\\u003ca href=\\\"x\\\"\\u003e\\u0026\\u003c/a\\u003e\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\xe2\x80\xa8\xe2\x80\xa9", "\"\\u2028\\u2029\""},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      // Each byte that starts no valid sequence becomes one replacement.
      {"a\xff"
       "b",
       "\"a\\ufffdb\""},
      {"\xe2\x82", "\"\\ufffd\\ufffd\""},
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},                        // overlong
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},             // surrogate
      {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // past U+10FFFF
      {"\xe2\x80\xa7", "\"\xe2\x80\xa7\""},                      // U+2027 stays
  };
  for (const auto& [in, out] : cases) {
    std::string written = "x";
    appendJsonString(written, in);
    EXPECT_EQ(written, "x" + out);
  }
}

TEST(ApiResponse, HoldsXmlAndOnlyANonEmptyWarning) {
  EXPECT_EQ(encodeApiResponse({"<mxfile/>", ""}), "{\"xml\":\"\\u003cmxfile/\\u003e\"}\n");
  EXPECT_EQ(encodeApiResponse({"", "w"}), "{\"xml\":\"\",\"warning\":\"w\"}\n");
}

// The reply written over the XML text matches the one written into a new
// buffer, for the escapes above and for random bytes full of them.
TEST_P(ApiResponseBlocks, WrittenInPlaceMatchesTheCopy) {
  std::vector<std::string> texts = {
      "", "<mxfile/>", "\xe2\x80\xa8x\xe2\x80\xa9", "\xe2\x80\xe2\x80\xa8", "\xff\xe2\x80\xa8\x80",
      "\xf0\x9f\x98\x80<\xed\xa0\x80>\xc0\xaf", std::string("\x00\x1f\"\\&\n", 6),
      // Escapes six times as long as the text.
      std::string(3000, '<'), std::string(3000, '\x01')};
  std::mt19937 random(7);
  const std::string alphabet =
      std::string("ab<>&\"\\\n\x01", 9) + "\xe2\x80\xa8\xa9\xc3\xff\xf0\x9f";
  for (int n = 0; n < 300; ++n) {
    std::string text(random() % 40, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    texts.push_back(std::move(text));
  }
  for (const std::string& text : texts)
    for (const char* warning : {"", "<w>"}) {
      const apiResponse response{text, warning};
      EXPECT_EQ(encodeApiResponse(apiResponse{text, warning}), encodeApiResponse(response))
          << testing::PrintToString(text);
    }
}

// Long texts are escaped in blocks: the escapes and sequences that straddle
// a block's end come out as the byte-by-byte writer writes them.
TEST_P(ApiResponseBlocks, LongTextsAreEscapedLikeTheWriterAtEveryOffset) {
  const std::vector<std::string> pieces = {
      "a",    "<mxCell id=\"2\"/>", "&amp;",        "\\",           "\n",
      "\x01", "\xc3\xa9",           "\xe2\x80\xa8", "\xe2\x80\xa9", "\xf0\x9f\x98\x80",
      "\xff", "\xe2\x82",           "\x7f"};
  std::mt19937 random(5);
  for (int round = 0; round < 400; ++round) {
    std::string text(random() % 130, 'p');
    while (text.size() < 700) text += pieces[random() % pieces.size()];
    std::string expected = "{\"xml\":";
    appendJsonString(expected, text);
    expected += "}\n";
    EXPECT_EQ(encodeApiResponse(apiResponse{text, ""}), expected) << testing::PrintToString(text);
  }
}

// A reply of several MiB is escaped in pieces on several threads, each
// piece starting at an ASCII byte: wherever the cuts fall (amid escapes,
// after sequences valid or not, at the end of a long run past ASCII), the
// bytes are the byte-by-byte writer's.
TEST_P(ApiResponseBlocks, LargeRepliesWrittenInPiecesMatchTheWriter) {
  const std::vector<std::string> pieces = {
      "a",    "<mxCell id=\"2\"/>", "&amp;",        "\\",           "\n",
      "\x01", "\xc3\xa9",           "\xe2\x80\xa8", "\xe2\x80\xa9", "\xf0\x9f\x98\x80",
      "\xff", "\xe2\x82",           "\x7f"};
  std::vector<std::string> texts;
  std::mt19937 random(3);
  for (int round = 0; round < 6; ++round) {
    std::string text;
    while (text.size() < (size_t{5} << 19)) text += pieces[random() % pieces.size()];
    texts.push_back(std::move(text));
  }
  // Cuts pushed along a long run past ASCII, in a text large enough to be
  // freed apart once escaped, and a text with no ASCII byte.
  std::string run(size_t{5} << 20, 'x');
  for (size_t k = (size_t{1} << 20) - 5000; k < (size_t{2} << 20) + 5000; ++k) run[k] = '\xff';
  texts.push_back(std::move(run));
  std::string high;
  while (high.size() < (size_t{5} << 19)) high += "\xc3\xa9\xe2\x80\xa8\x80";
  texts.push_back(std::move(high));
  for (const std::string& text : texts) {
    std::string expected = "{\"xml\":";
    appendJsonString(expected, text);
    expected += ",\"warning\":\"w\"}\n";
    const std::string reply = encodeApiResponse(apiResponse{text, "w"});
    ASSERT_EQ(reply.size(), expected.size());
    ASSERT_TRUE(reply == expected)
        << "first difference at "
        << std::to_string(std::mismatch(reply.begin(), reply.end(), expected.begin()).first -
                          reply.begin());
  }
}

// The reply takes over a buffer with room for it (the request's body) and
// leaves one without room or far too large; the bytes are the same anyway.
TEST_P(ApiResponseBlocks, IsWrittenIntoABufferWithRoom) {
  const std::string xml = "<mxfile><diagram name=\"\xc3\xa9\"/></mxfile>\n";
  const std::string expected = encodeApiResponse(apiResponse{xml, "w"});
  std::string roomy(expected.size() + jsonStringSlack + 8, 'x');
  const char* storage = roomy.data();
  std::string reply = encodeApiResponse(apiResponse{xml, "w"}, std::move(roomy));
  EXPECT_EQ(reply, expected);
  EXPECT_EQ(reply.data(), storage);
  std::string tight(expected.size(), 'x');
  EXPECT_EQ(encodeApiResponse(apiResponse{xml, "w"}, std::move(tight)), expected);
  std::string large(expected.size() * 3, 'x');
  reply = encodeApiResponse(apiResponse{xml, "w"}, std::move(large));
  EXPECT_EQ(reply, expected);
  EXPECT_LT(reply.capacity(), expected.size() * 2);
  // A request's body, somewhat larger than its reply, takes the reply
  // written in one pass.
  std::string longXml(2000, 'a');
  for (size_t k = 0; k < longXml.size(); k += 37) longXml[k] = '<';
  const std::string longExpected = encodeApiResponse(apiResponse{longXml, ""});
  std::string body;
  body.reserve(oneStringPassRoom(longXml.size()) + 100);
  storage = body.data();
  reply = encodeApiResponse(apiResponse{longXml, ""}, std::move(body));
  EXPECT_EQ(reply, longExpected);
  EXPECT_EQ(reply.data(), storage);
}

struct RequestCase {
  const char* body;
  std::optional<std::string> data;  // nullopt: the body is refused
};

TEST(ApiRequest, ReadsTheDataMemberOfTheFirstValue) {
  const RequestCase cases[] = {
      {"{\"data\":\"{}\"}", "{}"},
      {"  {\"Data\":\"a\"}  ", "a"},
      {"{\"DATA\":\"a\",\"data\":\"b\",\"dAtA\":\"c\"}", "c"},
      {"{\"data\":\"x\",\"other\":[1,{\"y\":null}],\"n\":-1.5e3}", "x"},
      {"{\"data\":\"\\u003c\\n\"}", "<\n"},
      {"{}", ""},
      {"null", ""},
      {"{\"data\":null}", ""},
      {"{\"data\":\"x\"} trailing garbage", "x"},
      {"{\"data\":\"x\"}{\"data\":\"y\"}", "x"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"not json", std::nullopt},
      {"[\"data\"]", std::nullopt},
      {"\"data\"", std::nullopt},
      {"42", std::nullopt},
      {"true", std::nullopt},
      {"{\"data\":5}", std::nullopt},
      {"{\"data\":{\"a\":1}}", std::nullopt},
      {"{\"data\":\"x\",\"other\":[1,}", std::nullopt},
      {"{\"data\":\"x\"", std::nullopt},
      {"{\"data\":\"bad \\q escape\"}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto request = readApiRequest(c.body);
    std::string body = c.body, spill;
    auto inPlace = readApiDataInPlace(body, spill);
    if (!c.data) {
      ASSERT_FALSE(request);
      EXPECT_FALSE(request.error().message.empty());
      ASSERT_FALSE(inPlace);
      EXPECT_EQ(inPlace.error().message, request.error().message);
      continue;
    }
    ASSERT_TRUE(request) << request.error().message;
    EXPECT_EQ(request->Data, *c.data);
    ASSERT_TRUE(inPlace) << inPlace.error().message;
    EXPECT_EQ(inPlace->Data, *c.data);
  }
}

// Reads `body` with the copying reader and in place: both succeed and give
// the same document. Their allPages are left in the flags given.
void expectInPlaceLikeReader(std::string body, bool* inPlaceAllPages = nullptr,
                             bool* readerAllPages = nullptr) {
  auto expected = readApiRequest(body);
  ASSERT_TRUE(expected) << expected.error().message;
  std::string spill;
  auto decoded = readApiDataInPlace(body, spill);
  ASSERT_TRUE(decoded) << decoded.error().message;
  ASSERT_EQ(decoded->Data.size(), expected->Data.size());
  ASSERT_TRUE(decoded->Data == expected->Data)
      << "first difference at "
      << std::mismatch(decoded->Data.begin(), decoded->Data.end(), expected->Data.begin()).first -
             decoded->Data.begin();
  if (inPlaceAllPages != nullptr) *inPlaceAllPages = decoded->AllPages;
  if (readerAllPages != nullptr) *readerAllPages = expected->AllPages;
}

// Decoding over the body gives what the reader gives, for strings made of
// every kind of piece: plain text, each escape, surrogate pairs and lone
// halves, well-formed and invalid UTF-8 (which grows on decoding and must
// spill when there is no room).
TEST_P(ApiRequestBlocks, DecodingInPlaceMatchesTheReader) {
  const std::vector<std::string> pieces = {"plain text ",
                                           "\\\"",
                                           "\\\\",
                                           "\\/",
                                           "\\b\\f\\n\\r\\t",
                                           "\\u0041",
                                           "\\u00e9",
                                           "\\u20ac",
                                           "\\ud83d\\ude00",
                                           "\\ud83d",
                                           "\\ude00",
                                           "\\ud83d\\u0041",
                                           "\xc3\xa9",
                                           "\xe2\x82\xac",
                                           "\xf0\x9f\x98\x80",
                                           "\xff",
                                           "\xc3",
                                           "\xe2\x82",
                                           "\xed\xa0\x80",
                                           "\xc0\xaf",
                                           "\xf4\x90\x80\x80",
                                           "<&>"};
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::string literal;
    int count = 1 + int(random() % 12);
    for (int k = 0; k < count; ++k) literal += pieces[random() % pieces.size()];
    std::string body = "{\"x\":1,\"data\":\"" + literal + "\"}";
    SCOPED_TRACE(body);
    bool inPlaceAllPages = false, readerAllPages = true;
    ASSERT_NO_FATAL_FAILURE(expectInPlaceLikeReader(body, &inPlaceAllPages, &readerAllPages));
    ASSERT_EQ(inPlaceAllPages, readerAllPages);
  }
}

// Long documents are decoded in blocks: escapes, surrogate pairs and UTF-8
// sequences (valid or not) that straddle a block's end decode as the reader
// decodes them, wherever they fall.
TEST_P(ApiRequestBlocks, LongDocumentsDecodeLikeTheReaderAtEveryOffset) {
  const std::vector<std::string> pieces = {"a",
                                           "bcdefghij",
                                           "\\\"",
                                           "\\\\",
                                           "\\n",
                                           "\\t\\b\\f\\r\\/",
                                           "\\u0000",
                                           "\\u0041",
                                           "\\u00e9",
                                           "\\u003c",
                                           "\\u0174",
                                           "\\u20ac",
                                           "\\ud83d\\ude00",
                                           "\\ud83d",
                                           "\\ude00x",
                                           "\xc3\xa9",
                                           "\xe2\x82\xac",
                                           "\xf0\x9f\x98\x80",
                                           "\xff",
                                           "\xe2\x82",
                                           "<&>"};
  std::mt19937 random(11);
  for (int round = 0; round < 400; ++round) {
    std::string literal(random() % 130, 'p');  // moves the pieces across block ends
    while (literal.size() < 700) literal += pieces[random() % pieces.size()];
    std::string body = "{\"data\":\"" + literal + "\",\"allPages\":true}";
    SCOPED_TRACE(body);
    bool inPlaceAllPages = false;
    ASSERT_NO_FATAL_FAILURE(expectInPlaceLikeReader(body, &inPlaceAllPages));
    ASSERT_TRUE(inPlaceAllPages);
  }
}

// An embedded document escapes nearly every other byte with a backslash
// that decoding only drops: whole blocks of such escapes, with now and then
// one of another kind or a sequence past ASCII, and a backslash that ends a
// block, decode as the reader decodes them.
TEST_P(ApiRequestBlocks, DocumentsDenseInQuoteEscapesDecodeLikeTheReader) {
  const std::vector<std::string> common = {"\\\"", "\\\\", "\\/", "k", "ey", ":1,"};
  const std::vector<std::string> rare = {"\\n",      "\\u00e9", "\\ud83d\\ude00",
                                         "\xc3\xa9", "\xff",    "\xe2\x82\xac"};
  std::mt19937 random(5);
  for (int round = 0; round < 400; ++round) {
    std::string literal(random() % 130, 'p');      // moves the escapes across block ends
    const unsigned rareOdds = 1 + round % 4 * 60;  // one piece in 2 to one in 182
    while (literal.size() < 900) {
      literal += random() % (rareOdds + 1) == 0 ? rare[random() % rare.size()]
                                                : common[random() % common.size()];
    }
    std::string body = "{\"data\":\"" + literal + "\"}";
    SCOPED_TRACE(body);
    ASSERT_NO_FATAL_FAILURE(expectInPlaceLikeReader(body));
  }
}

// A document of several MiB is decoded in pieces on several threads, each
// starting after a byte that ends no escape and no UTF-8 sequence, then
// moved together: wherever the cuts fall, and when bytes past ASCII make a
// piece grow past its room, the document is the reader's.
TEST_P(ApiRequestBlocks, LargeDocumentsDecodedInPiecesMatchTheReader) {
  const std::vector<std::string> pieces = {"\\\"",
                                           "\\\\",
                                           "\\/",
                                           "k",
                                           "ey",
                                           ":1,",
                                           "\\n",
                                           "\\u00e9",
                                           "\\ud83d\\ude00",
                                           "\\ud83d",
                                           "\\ude00x",
                                           "\xc3\xa9",
                                           "\xe2\x82\xac",
                                           "\xf0\x9f\x98\x80",
                                           "\xe2\x82"};
  auto randomText = [&](unsigned seed, size_t size) {
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) text += pieces[random() % pieces.size()];
    return text;
  };
  const size_t mib = size_t{1} << 20;
  std::vector<std::string> literals;
  for (unsigned seed = 1; seed <= 4; ++seed) literals.push_back(randomText(seed, 5 * mib / 2));
  // Hex digits and escapes, where no piece may start, around where the
  // cuts would fall; and a document where none may start at all.
  std::string run = randomText(5, mib - 4096);
  for (size_t k = 0; k < mib + 8192; ++k) run += "0123456789abcdefABCDEFnrtu/"[k % 27];
  run += randomText(6, mib);
  literals.push_back(std::move(run));
  std::string hex;
  while (hex.size() < 3 * mib) hex += "\\u00e9\\\"abcdef0123456789";
  literals.push_back(std::move(hex));
  // Invalid bytes, each replaced by three, at the start of the first piece,
  // and in the last after plain text, which gives no room as it decodes.
  const std::string invalid(200, '\xff');
  literals.push_back(invalid + randomText(7, 3 * mib));
  std::string grows = randomText(8, 18 * mib / 10) + std::string(mib / 2, 'x') + invalid;
  grows += randomText(9, 3 * mib - grows.size());
  literals.push_back(std::move(grows));
  std::vector<std::string> bodies;
  for (const std::string& literal : literals) bodies.push_back("{\"data\":\"" + literal + "\"}");
  // A short document before a long member: what lies past its end is
  // looked at in pieces, though no part of it.
  bodies.push_back("{\"data\":\"short\",\"x\":\"" + literals[0] + "\"}");
  for (std::string& body : bodies) {
    ASSERT_NO_FATAL_FAILURE(expectInPlaceLikeReader(std::move(body)));
  }
}

// A faulty body read in place is refused with the copying reader's message
// and position, for faults inside a long document and after it.
TEST_P(ApiRequestBlocks, FaultsReadInPlaceReportWhatTheReaderReports) {
  const std::string prefix = "{\"x\":[1,\"\xc3\xa9\"],\"data\":\"" + std::string(61, 'a') +
                             "\xe2\x82\xac\\\"\xff" + std::string(70, 'b');
  const std::string faults[] = {
      "\\q\"}",      // unknown escape
      "\\u12G4\"}",  // bad hex digit
      "\\u12",       // cut \u at the end
      "\\",          // lone backslash at the end
      "\x01\"}",     // raw control byte
      "\n\"}",       // raw line feed
      "no closing quote",
      "\"",             // object not closed
      "\" \"y\":1}",    // missing comma
      "\",\"y\":tru}",  // bad literal after the document
      "\",\"y\":[}",
      "\",}",
      "\",\"allPages\":\"yes\"}",  // wrong kinds, reported after the object
      "\",\"data\":5}",
      "\",\"data\":5,\"z\":}",
      "\",\"y\":" + std::string(10000, '[') + std::string(10000, ']') + "}",
  };
  auto expectReaderFault = [](const std::string& text, size_t at) {
    SCOPED_TRACE(text.substr(at, 40));
    auto expected = readApiRequest(text);
    ASSERT_FALSE(expected);
    std::string body = text, spill;
    auto inPlace = readApiDataInPlace(body, spill);
    ASSERT_FALSE(inPlace);
    EXPECT_EQ(inPlace.error().message, expected.error().message);
  };
  // A document of several MiB is checked in pieces: the faults come in its
  // last piece, or in one before the piece that holds the closing quote.
  const std::string piece = "k\\\"ey\\u00e9:1,";
  std::string escapes;
  while (escapes.size() < (size_t{3} << 20)) escapes += piece;
  for (const std::string& fault : faults) {
    expectReaderFault(prefix + fault, prefix.size());
    expectReaderFault(prefix + escapes + fault, prefix.size() + escapes.size());
  }
  const size_t middle = escapes.size() / piece.size() / 2 * piece.size();
  for (const char* fault : {"\\q", "\x01", "\\u12G4"})
    expectReaderFault(prefix + escapes.substr(0, middle) + fault + escapes.substr(middle) + "\"}",
                      prefix.size() + middle);
}

// A fault is found wherever it falls against the blocks the document is
// checked in, and a backslash run decides what the byte after it is.
TEST_P(ApiRequestBlocks, FaultsAreFoundAtEveryOffset) {
  const std::string faults[] = {"\\q", "\\u12G4", "\\u12\"", "\\u\"", "\x01", "\\\\\\q", "\\\x1f"};
  for (const std::string& fault : faults)
    for (size_t pad = 0; pad < 140; ++pad) {
      const std::string text = "{\"data\":\"" + std::string(pad, 'a') + fault + "\\\\\"}";
      SCOPED_TRACE(text);
      auto expected = readApiRequest(text);
      ASSERT_FALSE(expected);
      std::string body = text, spill;
      auto inPlace = readApiDataInPlace(body, spill);
      ASSERT_FALSE(inPlace);
      EXPECT_EQ(inPlace.error().message, expected.error().message);
    }
  // An even run escapes itself: the quote after it ends the document.
  for (size_t pad = 0; pad < 140; ++pad) {
    std::string body = "{\"data\":\"" + std::string(pad, 'a') + "\\\\\\\\\"}", spill;
    auto inPlace = readApiDataInPlace(body, spill);
    ASSERT_TRUE(inPlace) << inPlace.error().message;
    EXPECT_EQ(inPlace->Data, std::string(pad, 'a') + "\\\\");
  }
}

// allPages is read like data: any letter case, the last one wins, null
// leaves it off, and any kind but a boolean refuses the request.
TEST(ApiRequest, ReadsTheAllPagesMember) {
  struct Case {
    const char* body;
    std::optional<bool> allPages;  // nullopt: the body is refused
  } cases[] = {
      {R"({"data":"d"})", false},
      {R"({"data":"d","allPages":true})", true},
      {R"({"allPages":true,"data":"d"})", true},
      {R"({"data":"d","allPages":false})", false},
      {R"({"data":"d","ALLPAGES":true})", true},
      {R"({"data":"d","allPages":true,"allpages":false})", false},
      {R"({"data":"d","allPages":true,"allPages":null})", true},
      {R"({"data":"d","allPages":null})", false},
      {R"({"data":"d","allPages":"true"})", std::nullopt},
      {R"({"data":"d","allPages":1})", std::nullopt},
      {R"({"data":"d","allPages":[true]})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto request = readApiRequest(c.body);
    std::string body = c.body, spill;
    auto inPlace = readApiDataInPlace(body, spill);
    if (!c.allPages) {
      ASSERT_FALSE(request);
      ASSERT_FALSE(inPlace);
      continue;
    }
    ASSERT_TRUE(request) << request.error().message;
    EXPECT_EQ(request->AllPages, *c.allPages);
    EXPECT_EQ(request->Data, "d");
    ASSERT_TRUE(inPlace) << inPlace.error().message;
    EXPECT_EQ(inPlace->AllPages, *c.allPages);
    EXPECT_EQ(inPlace->Data, "d");
  }
  auto wrong = readApiRequest(R"({"data":"d",)"
                              "\n"
                              R"( "allPages":"yes"})");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message,
            R"(member "allPages" is a JSON string, not a boolean (line 2, column 13, offset 25))");
  auto wrongData = readApiRequest(R"({"data":5})");
  ASSERT_FALSE(wrongData);
  EXPECT_EQ(wrongData.error().message,
            R"(member "data" is a JSON number, not a string (line 1, column 9, offset 8))");
}

// Bodies of the common shape and of shapes near it: members in any order
// and letter case, other members of every kind, spaces, nulls and members
// of the wrong kind, and now and then a byte changed or the body cut short.
// Read in place, each gives what the reader gives: the same document and
// allPages, or the same error text.
TEST_P(ApiRequestBlocks, GeneratedBodiesReadLikeTheReader) {
  const std::vector<std::string> keys = {"data",     "DATA", "Data", "allPages", "ALLPAGES",
                                         "allpages", "x",    "dat",  "data ",    "allPage"};
  std::string longDocument = "\"";
  while (longDocument.size() < 600)
    longDocument += "{\\\"id\\\":1,\\\"t\\\":\\\"\\u003cp\\u003e\xc3\xa9\\n\\\"},";
  longDocument += "\"";
  const std::vector<std::string> values = {"\"{\\\"stage\\\":{\\\"objects\\\":[]}}\"",
                                           "\"\"",
                                           "\"\\u00e9\\n\\u003c\\ud83d\\ude00\xc3\xa9\xff\\/\"",
                                           longDocument,
                                           "null",
                                           "true",
                                           "false",
                                           "5",
                                           "-1.5e3",
                                           "[1,{\"a\":null}]",
                                           "{\"data\":\"inner\"}",
                                           "\"allPages\""};
  const std::vector<std::string> spaces = {"", " ", "\n\t", "\r\n  "};
  const std::string faults = "\"\\{}[],:x\x01 \xff";
  std::mt19937 random(13);
  auto any = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  for (int round = 0; round < 4000; ++round) {
    std::string body = any(spaces) + "{";
    const unsigned members = random() % 5;
    for (unsigned k = 0; k < members; ++k) {
      if (k != 0) body += any(spaces) + ",";
      body += any(spaces) + "\"" + any(keys) + "\"" + any(spaces) + ":" + any(spaces) + any(values);
    }
    body += any(spaces) + "}" + any(spaces);
    if (random() % 5 == 0) body[random() % body.size()] = faults[random() % faults.size()];
    if (random() % 10 == 0) body.resize(random() % body.size());
    SCOPED_TRACE(testing::PrintToString(body));
    auto expected = readApiRequest(body);
    std::string held = body, spill;
    auto inPlace = readApiDataInPlace(held, spill);
    ASSERT_EQ(inPlace.has_value(), expected.has_value());
    if (!expected) {
      ASSERT_EQ(inPlace.error().message, expected.error().message);
      continue;
    }
    ASSERT_EQ(std::string(inPlace->Data), expected->Data);
    ASSERT_EQ(inPlace->AllPages, expected->AllPages);
  }
}

TEST(ApiRequest, KeyMatchingFoldsCaseButNothingElse) {
  // KELVIN SIGN folds to k: not a letter of "data", so such keys are ignored.
  auto ignored = readApiRequest("{\"dat\xe2\x84\xaa\":\"x\",\"data \":\"y\"}");
  ASSERT_TRUE(ignored) << ignored.error().message;
  EXPECT_EQ(ignored->Data, "");
}

TEST(ApiRequest, DeepNestingInAnIgnoredMemberIsRead) {
  std::string body =
      "{\"x\":" + std::string(9000, '[') + std::string(9000, ']') + ",\"data\":\"ok\"}";
  auto request = readApiRequest(body);
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(request->Data, "ok");
}

}  // namespace
}  // namespace wendlow::server
