// What reaches a client on the wire: the refusal of an oversized upload
// arrives whole and the connection then ends in order, and no header value
// a handler sets can break the reply head into more lines.

#include <netinet/in.h>
#include <sys/socket.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "test_support.h"

namespace wendlow::server {
namespace {

using testing::Client;
using ::testing::EndsWith;
using testing::LogCapture;
using testing::request;
using testing::RunningServer;
using ::testing::StartsWith;

// A 12 MiB upload: over the 10 MiB limit by more than any socket buffers.
std::string oversizedUpload() {
  std::string body =
      "--b0undary\r\nContent-Disposition: form-data; name=\"file\"; "
      "filename=\"big.gliffy\"\r\n\r\n{}" +
      std::string(12 << 20, ' ') + "\r\n--b0undary--\r\n";
  return "POST /convert HTTP/1.1\r\nHost: localhost\r\n"
         "Content-Type: multipart/form-data; boundary=b0undary\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A client with a small receive buffer pipelines requests whose replies it
// reads only after it has sent its whole oversized upload: the refusal is
// then still queued on the server's side when the server is done with the
// connection, and must reach the client all the same, followed by an
// orderly end of the connection.
TEST(ReplyDelivery, ARefusedUploadIsAnsweredWholeAndTheConnectionEndsInOrder) {
  LogCapture log;
  RunningServer server;
  constexpr int pipelined = 8;
  std::string bytes;
  for (int i = 0; i < pipelined; ++i) bytes += request("GET", "/openapi.json");
  bytes += oversizedUpload();

  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  timeval tv{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(server.port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  bool sentAll = true;
  for (std::string_view rest = bytes; !rest.empty();) {
    ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      sentAll = false;
      break;
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  std::string received;
  bool orderly = false;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      orderly = n == 0;
      break;
    }
    received.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);

  EXPECT_TRUE(sentAll) << "the upload was cut off by a reset";
  EXPECT_TRUE(orderly) << "the connection was reset";
  size_t refusal = received.find("HTTP/1.1 400 ");
  ASSERT_NE(refusal, std::string::npos) << "no refusal among " << received.size() << " bytes";
  // The refusal is the last reply and arrives to its last byte.
  std::string reply = received.substr(refusal);
  size_t headEnd = reply.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos) << reply;
  std::string body = reply.substr(headEnd + 4);
  EXPECT_THAT(body, StartsWith("failed to parse form: "));
  EXPECT_THAT(body, EndsWith("http: request body too large\n"));
  EXPECT_NE(reply.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"),
            std::string::npos)
      << reply;
  int answered = 0;
  for (size_t at = received.find("HTTP/1.1 200 OK"); at < refusal;
       at = received.find("HTTP/1.1 200 OK", at + 1))
    ++answered;
  EXPECT_EQ(answered, pipelined);
}

// Line breaks in a header value become spaces: the reply keeps exactly the
// header lines the handler set.
TEST(ReplyDelivery, LineBreaksInHeaderValuesCannotAddHeaders) {
  RunningServer server([](const Request&) {
    Response response;
    response.headers.emplace_back("X-One", "a\r\nX-Evil: 1");
    response.headers.emplace_back("X-Two", "b\nX-Evil: 2");
    response.headers.emplace_back("X-Three", "c\rX-Evil: 3\r\n\r\n<html>");
    response.headers.emplace_back("Content-Type", "text/plain");
    response.body = "body";
    return response;
  });
  Client client(server.port());
  ASSERT_TRUE(client.send(request("GET", "/")));
  std::string head = client.readUntil("\r\n\r\n");
  EXPECT_NE(head.find("\r\nX-One: a  X-Evil: 1\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nX-Two: b X-Evil: 2\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nX-Three: c X-Evil: 3    <html>\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("\nX-Evil"), std::string::npos) << head;
  for (size_t at = 0; at < head.size(); ++at) {
    if (head[at] == '\r') {
      EXPECT_EQ(head[at + 1], '\n') << "a bare CR at " << at << ": " << head;
    }
    if (head[at] == '\n') {
      EXPECT_EQ(head[at - 1], '\r') << "a bare LF at " << at << ": " << head;
    }
  }
  EXPECT_EQ(client.readUntil("body"), "body");
}

}  // namespace
}  // namespace wendlow::server
