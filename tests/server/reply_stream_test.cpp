// A reply sent while it is written: the head and the parts a handler on the
// worker pool says are written reach the client before it returns, the
// bytes are those of the same reply returned whole, and a client that
// leaves halfway costs the server nothing. The API reply tells what of it is
// final as it is escaped.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "cmd/server/api_json.h"
#include "cmd/server/reply_stream.h"
#include "test_support.h"

namespace wendlow::server {
namespace {

using testing::Client;
using testing::request;
using testing::RunningServer;

// Every body is read, and every request with one goes to the pool.
BodyPolicy anyBody(const Request&) { return {true, std::nullopt}; }
Limits poolForAll() {
  Limits limits;
  limits.ioThreads = 1;
  limits.workerThreads = 2;
  return limits;
}

// Numbered lines: any 18 bytes of it are found in one place only.
std::string numberedText(size_t size) {
  std::string text;
  char line[16];
  for (size_t i = 0; text.size() < size; ++i) {
    std::snprintf(line, sizeof line, "%08zu\n", i);
    text += line;
  }
  text.resize(size);
  return text;
}

// The head without its Date line, which changes from one second to the next.
std::string withoutDate(std::string head) {
  size_t at = head.find("\r\nDate: ");
  if (at != std::string::npos) head.erase(at, head.find("\r\n", at + 2) - at);
  return head;
}

// Writes a body of `size` bytes in `parts` steps and says so after each but
// the last, before which it waits for `release`. Without a stream it
// returns the same reply whole.
struct SteppedHandler {
  size_t size;
  size_t parts;
  std::shared_future<void> release;

  Response operator()(Request& request) const {
    Response response;
    response.headers.emplace_back("Content-Type", "text/plain");
    response.headers.emplace_back("X-Written", "in parts");
    const std::string text = numberedText(size);
    std::string body(size, '\0');
    if (request.stream) request.stream->start(response, body.data(), body.size());
    for (size_t k = 1; k <= parts; ++k) {
      const size_t begin = size * (k - 1) / parts, end = size * k / parts;
      body.replace(begin, end - begin, text, begin, end - begin);
      if (k == parts) break;
      if (request.stream) request.stream->advance(end);
      if (k == parts - 1) release.wait_for(std::chrono::seconds(20));
    }
    response.body = std::move(body);
    return response;
  }
};

constexpr size_t kSize = 3 << 20;
constexpr size_t kParts = 6;

std::shared_future<void> released() {
  std::promise<void> done;
  done.set_value();
  return done.get_future().share();
}

TEST(ReplyStream, PartsArriveBeforeTheHandlerReturnsAsTheWholeReplysBytes) {
  std::promise<void> release;
  RunningServer streamed(SteppedHandler{kSize, kParts, release.get_future().share()}, anyBody,
                         poolForAll());
  SteppedHandler wholeHandler{kSize, kParts, released()};
  RunningServer whole(
      [&](Request& request) {
        request.stream = nullptr;
        return wholeHandler(request);
      },
      anyBody, poolForAll());
  const std::string post = request("POST", "/any", "x");
  const std::string text = numberedText(kSize);

  Client reference(whole.port());
  ASSERT_TRUE(reference.send(post));
  const std::string expectedHead = reference.readUntil("\r\n\r\n");
  ASSERT_EQ(reference.readUntil(text.substr(kSize - 18)), text);

  Client client(streamed.port());
  ASSERT_TRUE(client.send(post));
  EXPECT_EQ(withoutDate(client.readUntil("\r\n\r\n")), withoutDate(expectedHead));
  // All but the last part, while the handler waits to write it.
  const size_t early = kSize * (kParts - 1) / kParts;
  const std::string first = client.readUntil(text.substr(early - 18, 18));
  EXPECT_EQ(first, text.substr(0, early));
  release.set_value();
  EXPECT_EQ(first + client.readUntil(text.substr(kSize - 18)), text);

  // The connection serves the next request as usual.
  ASSERT_TRUE(client.send(post));
  testing::Reply again = client.read();
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, text);
}

TEST(ReplyStream, AClientThatLeavesHalfwayLeavesTheServerServing) {
  std::promise<void> release;
  RunningServer server(SteppedHandler{kSize, kParts, release.get_future().share()}, anyBody,
                       poolForAll());
  const std::string post = request("POST", "/any", "x");
  {
    Client leaving(server.port());
    ASSERT_TRUE(leaving.send(post));
    ASSERT_FALSE(leaving.readUntil("\r\n\r\n").empty());
  }
  // The handler goes on writing into the reply the connection has let go.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  release.set_value();
  Client next(server.port());
  ASSERT_TRUE(next.send(post));
  testing::Reply reply = next.read();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, numberedText(kSize));
}

// What the API reply says is final is final, in order, in the buffer it
// returns; the bytes are those written without being told.
TEST(ReplyStream, TheApiReplyTellsWhatOfItIsFinalInOrder) {
  // Several pieces of escaping, with quotes, markup and text past ASCII.
  std::string xml;
  while (xml.size() < (5u << 20)) xml += "<mxCell value=\"a &amp; \xC3\xA9\"/>\n";
  const std::string expected = encodeApiResponse(apiResponse{xml, "w"});

  const char* at = nullptr;
  size_t total = 0;
  std::vector<std::pair<size_t, std::string>> told;  // each count and the bytes it covered
  std::string reply =
      encodeApiResponse(apiResponse{xml, "w"}, {}, [&](const char* r, size_t size, size_t final) {
        if (!at) at = r;
        total = size;
        EXPECT_EQ(r, at);
        told.emplace_back(final, std::string(r, final));
      });
  EXPECT_EQ(reply, expected);
  EXPECT_EQ(reply.data(), at);
  EXPECT_EQ(total, expected.size());
  // How many pieces are told apart depends on which thread finishes first:
  // a first piece done last makes one report of all but the last piece.
  ASSERT_GE(told.size(), 2u);
  EXPECT_EQ(told.front().first, std::string_view("{\"xml\":").size());
  for (size_t i = 0; i < told.size(); ++i) {
    if (i > 0) {
      EXPECT_GT(told[i].first, told[i - 1].first);
    }
    EXPECT_LE(told[i].first, expected.size());
    EXPECT_EQ(told[i].second, expected.substr(0, told[i].first)) << "report " << i;
  }
}

}  // namespace
}  // namespace wendlow::server
