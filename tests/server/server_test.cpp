/*
 * Starts a real server on a loopback port in each test, sends it raw HTTP bytes and checks the
 * parsed reply, often together with the captured log lines. Request builders produce the bytes,
 * roundTrip or a held Client carries them, and libraryXml gives the expected XML by calling the
 * converter directly, so the tests compare the server with the library and not with stored output.
 * Tests that need to see threads or faults install their own handler in place of the default one.
 * Several keep a second connection open to show that trouble on one does not reach another.
 */
#include "cmd/server/server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cmd/server/documents.h"
#include "test_support.h"
#include "wendlow/base/json_reader.h"
#include "wendlow/wendlow.h"

namespace wendlow::server {
namespace {

using testing::Client;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing::LogCapture;
using testing::multipartBody;
using testing::Reply;
using testing::request;
using testing::RunningServer;
using ::testing::StartsWith;

// A failed conversion returns a text that no XML reply can equal, so the comparing test fails and
// shows the library's message instead of dereferencing an empty result.
std::string libraryXml(std::string_view gliffy, bool allPages = false) {
  ConvertOptions options;
  options.allPages = allPages;
  auto result = Convert(gliffy, options);
  return result ? result->xml : "conversion error: " + result.error().message;
}

std::string drawnDiagram() {
  return testing::readFile(std::string(WENDLOW_TEST_DATA_DIR) + "/diagrams/text-labels.gliffy");
}

// A document drawn on two pages, the second one its default page.
const std::string kTwoPages =
    R"({"defaultPage":"b","stage":{},"pages":[)"
    R"({"id":"a","title":"A","scene":{"objects":[{"id":"x","width":5,"height":5}]}},)"
    R"({"id":"b","title":"B","scene":{"objects":[{"id":"y","width":6,"height":6}]}}]})";

// The disposition is passed whole, so a test can leave out the filename, rename the field or use
// the filename* form. The boundary in the header must stay the same as the one given to
// multipartBody.
std::string uploadRequest(std::string_view filenameDisposition, std::string_view content) {
  std::string body = multipartBody("b0undary", filenameDisposition, content);
  return request("POST", "/convert", body,
                 "Content-Type: multipart/form-data; boundary=b0undary\r\n");
}

// An upload of flow.gliffy with a form field allPages holding `allPages`.
std::string uploadWithAllPages(std::string_view content, std::string_view allPages) {
  // The field part ends with a line break and no delimiter of its own: the one that opens the file
  // part, added by multipartBody, closes it.
  std::string body = "--b0undary\r\nContent-Disposition: form-data; name=\"allPages\"\r\n\r\n";
  body += allPages;
  body += "\r\n";
  body += multipartBody("b0undary", "form-data; name=\"file\"; filename=\"flow.gliffy\"", content);
  return request("POST", "/convert", body,
                 "Content-Type: multipart/form-data; boundary=b0undary\r\n");
}

// The smallest diagram: a stage without objects.
constexpr std::string_view kEmptyDiagram = R"({"stage":{}})";

// `{"data":"..."}` with the text escaped, then any further members.
std::string apiBody(std::string_view data, std::string_view moreMembers = "") {
  // Only quotes and backslashes are escaped, so the text must hold no raw control characters such
  // as line feeds. moreMembers has to bring its own leading comma. For {"stage":{}} the 12 bytes
  // become 14 when escaped, and the whole body is 8 + 1 + 14 + 1 + 1 = 25 bytes.
  std::string body = "{\"data\":";
  body += '"';
  for (char c : data) {
    if (c == '"' || c == '\\') body += '\\';
    body += c;
  }
  body += '"';
  body += moreMembers;
  body += "}";
  return body;
}

std::string apiRequest(std::string_view data, std::string_view moreMembers = "") {
  return request("POST", "/api/convert", apiBody(data, moreMembers),
                 "Content-Type: application/json\r\n");
}

// The xml member of an API reply, unescaped.
std::string xmlMember(const std::string& replyBody) {
  JsonReader reader(replyBody);
  std::string key, xml;
  // The xml member has to come first in the object. Any other shape yields "?", which equals no
  // expected XML, so the caller's comparison fails.
  if (!reader.beginObject() || !reader.nextMember(key).value_or(false) || key != "xml") return "?";
  if (!reader.readString(xml)) return "?";
  return xml;
}

// Opens a new connection for one exchange and closes it on return. The result of send is ignored:
// a server that refuses early may stop reading, and the reply is what counts. For a HEAD request
// head must be true, since the reply then announces a length but brings no body to wait for.
Reply roundTrip(uint16_t port, std::string_view bytes, bool head = false) {
  Client client(port);
  client.send(bytes);
  return client.read(head);
}

class ServerTest : public ::testing::Test {
 protected:
  // Declared before the server so that it is destroyed after it: lines logged while the server
  // shuts down are still captured.
  LogCapture log;
  RunningServer server;
  std::string from() const { return "127.0.0.1:"; }
};

TEST_F(ServerTest, EveryRouteAnswersOnOnePersistentConnection) {
  // One client serves all the steps. A reply longer or shorter than its Content-Length would shift
  // the start of the next one and make that step fail.
  Client client(server.port());
  struct Step {
    const char* method;
    const char* target;
    std::string_view type;
    std::string_view body;
  };
  const Step steps[] = {
      {"GET", "/", "text/html; charset=utf-8", uploadPage},
      {"GET", "/swagger/", "text/html; charset=utf-8", uploadPage},
      {"GET", "/no/route/here?x=1", "text/html; charset=utf-8", uploadPage},
      {"GET", "/swagger", "text/html; charset=utf-8", swaggerHTML},
      {"GET", "/openapi.json", "application/json", openAPIDocument},
      {"DELETE", "/openapi.json", "application/json", openAPIDocument},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.method) + " " + s.target);
    ASSERT_TRUE(client.send(request(s.method, s.target)));
    Reply r = client.read();
    EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(r.header("Content-Type"), s.type);
    EXPECT_EQ(r.header("Content-Length"), std::to_string(s.body.size()));
    EXPECT_EQ(r.body, s.body);
    // HTTP/1.1 connections persist by default, so the reply need not say so.
    EXPECT_FALSE(r.hasHeader("Connection"));
  }
}

TEST_F(ServerTest, ApiConvertRepliesWithTheXmlMemberOnly) {
  Reply r = roundTrip(server.port(), apiRequest(kEmptyDiagram));
  ASSERT_EQ(r.status, 200) << r.body;
  // The list is exact and ordered, so an added or moved header fails here, not just a missing one.
  EXPECT_EQ(r.headerNames(), (std::vector<std::string>{"Content-Type", "Content-Length", "Date"}));
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_THAT(r.body,
              StartsWith("{\"xml\":\"\\u003cmxfile\\u003e\\u003cdiagram name=\\\"Page-1\\\"\\u003e"
                         "\\u003cmxGraphModel"));
  // The closing quote and brace right after the XML show that no further member follows; the line
  // feed is part of the body.
  EXPECT_THAT(r.body, EndsWith("\\u003c/mxfile\\u003e\"}\n"));
  EXPECT_THAT(r.body, ::testing::Not(HasSubstr("warning")));
  std::string xml = libraryXml(kEmptyDiagram);
  EXPECT_EQ(xmlMember(r.body), xml);

  std::string size = std::to_string(xml.size());
  auto messages = log.messages();
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_THAT(messages[0], StartsWith("[api] POST /api/convert from 127.0.0.1:"));
  // The 12 bytes are the diagram after JSON unescaping, not the 25 bytes of the request body.
  EXPECT_EQ(messages[1], "[convert] starting, input bytes: 12");
  EXPECT_EQ(messages[2], "[convert] done, output bytes: " + size);
  EXPECT_EQ(messages[3], "[api] conversion succeeded, warn: \"\", bytes out: " + size);
  // lines() keeps the timestamp and the final line feed that messages() leaves out, so the full
  // format is checked here.
  EXPECT_TRUE(RE2::FullMatch(
      log.lines()[0],
      R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \[api\] POST /api/convert from 127\.0\.0\.1:\d+\n)"))
      << log.lines()[0];
}

TEST_F(ServerTest, UploadIsADownloadNamedAfterTheFile) {
  std::string gliffy = drawnDiagram();
  // Guards the comparisons below: with an unreadable data file the upload would be empty and the
  // test would fail for a misleading reason.
  ASSERT_FALSE(gliffy.empty());
  Reply r = roundTrip(server.port(),
                      uploadRequest("form-data; name=\"file\"; filename=\"flow.gliffy\"", gliffy));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.headerNames(), (std::vector<std::string>{"Content-Disposition", "Content-Type",
                                                       "Content-Length", "Date"}));
  EXPECT_EQ(r.header("Content-Disposition"), "attachment; filename=\"flow.drawio\"");
  EXPECT_EQ(r.header("Content-Type"), "application/xml");
  std::string xml = libraryXml(gliffy);
  EXPECT_EQ(r.body, xml);

  std::string in = std::to_string(gliffy.size()), out = std::to_string(xml.size());
  auto messages = log.messages();
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_TRUE(RE2::FullMatch(messages[0], R"(\[upload\] POST /convert from 127\.0\.0\.1:\d+)"))
      << messages[0];
  // Input bytes count the content of the file part alone, without the multipart framing around it.
  EXPECT_EQ(messages[1], "[convert] starting, input bytes: " + in);
  EXPECT_EQ(messages[2], "[convert] done, output bytes: " + out);
  EXPECT_EQ(messages[3], "[upload] conversion succeeded, warn: \"\", bytes out: " + out);
}

// A conversion that leaves pages out says so in the reply and in the log.
TEST_F(ServerTest, DroppedPagesAreReportedInTheReplyAndTheLog) {
  // The default page "b" is the second of two, hence page 2 of 2. Its number is its place in the
  // document.
  const std::string warning = "only page 2 of 2 was converted";
  const std::string xml = libraryXml(kTwoPages);
  const std::string logged =
      "conversion succeeded, warn: \"" + warning + "\", bytes out: " + std::to_string(xml.size());

  Reply api = roundTrip(server.port(), apiRequest(kTwoPages));
  ASSERT_EQ(api.status, 200) << api.body;
  EXPECT_THAT(api.body, EndsWith("\",\"warning\":\"" + warning + "\"}\n"));
  EXPECT_EQ(xmlMember(api.body), xml);
  // The API carries the warning in its JSON body and the upload in a header, because the upload's
  // body is the file itself.
  EXPECT_FALSE(api.hasHeader("X-Conversion-Warning"));

  Reply upload = roundTrip(
      server.port(), uploadRequest("form-data; name=\"file\"; filename=\"two.gliffy\"", kTwoPages));
  ASSERT_EQ(upload.status, 200) << upload.body;
  EXPECT_EQ(upload.headerNames(),
            (std::vector<std::string>{"Content-Disposition", "Content-Type", "X-Conversion-Warning",
                                      "Content-Length", "Date"}));
  EXPECT_EQ(upload.header("X-Conversion-Warning"), warning);
  EXPECT_EQ(upload.body, xml);

  auto messages = log.messages();
  // Each successful conversion logs four lines, so the summaries of the two requests stand at
  // indexes 3 and 7.
  ASSERT_EQ(messages.size(), 8u);
  EXPECT_EQ(messages[3], "[api] " + logged);
  EXPECT_EQ(messages[7], "[upload] " + logged);
}

// allPages in the API body or the upload form gives every page and no warning.
TEST_F(ServerTest, EveryPageOnRequest) {
  const std::string all = libraryXml(kTwoPages, true);
  ASSERT_THAT(all, StartsWith("<mxfile><diagram name=\"A\">"));
  // With every page converted, the order is that of the document: A comes before B although B is
  // the default page.
  ASSERT_NE(all.find("</diagram><diagram name=\"B\">"), std::string::npos) << all;

  Reply api = roundTrip(server.port(), apiRequest(kTwoPages, ",\"allPages\":true"));
  ASSERT_EQ(api.status, 200) << api.body;
  EXPECT_EQ(xmlMember(api.body), all);
  EXPECT_THAT(api.body, ::testing::Not(HasSubstr("warning")));

  for (const char* ticked : {"1", "true"}) {
    SCOPED_TRACE(ticked);
    Reply upload = roundTrip(server.port(), uploadWithAllPages(kTwoPages, ticked));
    ASSERT_EQ(upload.status, 200) << upload.body;
    EXPECT_EQ(upload.body, all);
    EXPECT_FALSE(upload.hasHeader("X-Conversion-Warning"));
  }
  // An empty value counts as unticked, like 0 and false. The upload then gives the same single
  // page and warning as one without the field.
  for (const char* unticked : {"0", "false", ""}) {
    SCOPED_TRACE(unticked);
    Reply upload = roundTrip(server.port(), uploadWithAllPages(kTwoPages, unticked));
    ASSERT_EQ(upload.status, 200) << upload.body;
    EXPECT_EQ(upload.body, libraryXml(kTwoPages));
    EXPECT_EQ(upload.header("X-Conversion-Warning"), "only page 2 of 2 was converted");
  }
  auto messages = log.messages();
  // One API request, two ticked uploads and three unticked ones make six conversions of four lines
  // each.
  ASSERT_EQ(messages.size(), 24u);
  EXPECT_EQ(messages[3],
            "[api] conversion succeeded, warn: \"\", bytes out: " + std::to_string(all.size()));
}

struct Failure {
  const char* what;
  // A std::string and not a C string because the PNG case holds NUL bytes: its 16 bytes of content
  // include three, and a C string would end at the first.
  std::string request;
  int status;
  std::string body;  // exact, or a prefix when `prefixOnly`
  bool prefixOnly = false;
};

TEST_F(ServerTest, RefusalsAreErrorReplies) {
  const std::string json = "Content-Type: application/json\r\n";
  const std::string multipart = "Content-Type: multipart/form-data; boundary=b0undary\r\n";
  // Columns count from 1 and offsets from 0. {"data":"0123456789abc is 22 bytes long, so its end
  // is offset 22, column 23. In the allPages case 24 bytes precede the comma and ,"allPages":
  // takes 12, which puts the value at offset 36. For "conversion failed" the position is counted
  // inside the diagram text, not in the request body, which is why an empty data member reports
  // offset 0.
  const Failure cases[] = {
      {"GET /convert", request("GET", "/convert"), 405, "method not allowed\n"},
      {"GET /api/convert", request("GET", "/api/convert"), 405, "method not allowed\n"},
      {"lower-case post", request("post", "/api/convert", "{}"), 405, "method not allowed\n"},
      {"POST / ", request("POST", "/"), 405, "method not allowed\n"},
      {"HEAD /", request("HEAD", "/"), 405, ""},
      {"POST /swagger", request("POST", "/swagger"), 405, "method not allowed\n"},
      {"upload of JSON", request("POST", "/convert", "{\"data\":\"{}\"}", json), 400,
       "failed to parse form: request Content-Type isn't multipart/form-data\n"},
      {"multipart without boundary",
       request("POST", "/convert", "x", "Content-Type: multipart/form-data\r\n"), 400,
       "failed to parse form: no multipart boundary param in Content-Type\n"},
      {"multipart without the closing boundary",
       request("POST", "/convert",
               "--b0undary\r\nContent-Disposition: form-data; name=file; filename=a\r\n\r\nabc",
               multipart),
       400, "failed to parse form: unexpected EOF\n"},
      {"no field file", uploadRequest("form-data; name=\"other\"; filename=\"a.gliffy\"", "{}"),
       400, "missing file: http: no such file\n"},
      {"file as a plain field", uploadRequest("form-data; name=\"file\"", "{}"), 400,
       "missing file: http: no such file\n"},
      {"upload that does not decode",
       uploadRequest("form-data; name=\"file\"; filename=\"a.gliffy\"", "not json"), 400,
       "conversion failed: ", true},
      {"API empty body", request("POST", "/api/convert", "", json), 400, "invalid JSON: ", true},
      {"API array body", request("POST", "/api/convert", "[1]", json), 400, "invalid JSON: ", true},
      {"API data of the wrong kind", request("POST", "/api/convert", "{\"data\":1}", json), 400,
       "invalid JSON: ", true},
      // A body of 16 to 29 bytes once came out longer than sent, ending in
      // bytes nobody wrote, which the reply then quoted.
      {"API body cut short in a string",
       request("POST", "/api/convert", R"({"data":"0123456789abc)", json), 400,
       "invalid JSON: unexpected end of JSON input (line 1, column 23, offset 22)\n"},
      {"API empty document", apiRequest(""), 400,
       "conversion failed: unexpected end of JSON input (line 1, column 1, offset 0); the "
       "document is empty\n"},
      {"API JSON that is no diagram", apiRequest(R"({"name":"app","version":"1.0.0"})"), 400,
       "conversion failed: not a Gliffy diagram: it has neither \"stage\" nor \"pages\"\n"},
      {"upload of JSON that is no diagram",
       uploadRequest("form-data; name=\"file\"; filename=\"package.json\"", "{}"), 400,
       "conversion failed: not a Gliffy diagram: it has neither \"stage\" nor \"pages\"\n"},
      {"upload of a PNG image",
       uploadRequest("form-data; name=\"file\"; filename=\"a.png\"",
                     std::string_view("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)),
       400,
       "conversion failed: invalid character '\\x89' looking for beginning of value (line 1, "
       "column 1, offset 0); this looks like a PNG image, not a Gliffy diagram\n"},
      {"upload of a draw.io file",
       uploadRequest("form-data; name=\"file\"; filename=\"a.drawio\"", "<mxfile></mxfile>"), 400,
       "conversion failed: invalid character '<' looking for beginning of value (line 1, column "
       "1, offset 0); this looks like a draw.io file, which needs no conversion\n"},
      {"API allPages of the wrong kind", apiRequest(R"({"stage":{}})", R"(,"allPages":"yes")"), 400,
       "invalid JSON: member \"allPages\" is a JSON string, not a boolean (line 1, column 37, "
       "offset 36)\n"},
      {"upload allPages of another value", uploadWithAllPages(R"({"stage":{}})", "on"), 400,
       "invalid form field allPages: \"on\" is neither 1, true, 0 nor false\n"},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.what);
    // The client has to be told that no body follows a HEAD reply, whose expected body in the
    // table is therefore empty.
    bool head = c.request.starts_with("HEAD");
    Reply r = roundTrip(server.port(), c.request, head);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
    if (c.prefixOnly) {
      EXPECT_THAT(r.body, StartsWith(c.body));
      EXPECT_THAT(r.body, EndsWith("\n"));
      // One byte is the final line feed, so more than that must have followed the prefix.
      EXPECT_GT(r.body.size(), c.body.size() + 1) << "the reader's text follows the prefix";
    } else {
      EXPECT_EQ(r.body, c.body);
    }
  }
}

TEST_F(ServerTest, ConversionFailureIsLoggedByConvertAndByTheHandler) {
  Reply r = roundTrip(server.port(), apiRequest(""));
  ASSERT_EQ(r.status, 400);
  // Removing the prefix, and then the final line feed, leaves the bare error text, which both log
  // lines below must repeat unchanged.
  std::string error = r.body.substr(std::string("conversion failed: ").size());
  error.pop_back();
  ASSERT_FALSE(error.empty());
  auto messages = log.messages();
  // A failure logs as many lines as a success; the third and fourth differ. Empty data is not
  // refused beforehand: it reaches the converter, which logs 0 input bytes.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[1], "[convert] starting, input bytes: 0");
  EXPECT_EQ(messages[2], "[convert] failed to initialize converter: " + error);
  EXPECT_EQ(messages[3], "[api] conversion failed: " + error);
}

// A multipart upload whose whole body is `total` bytes: a diagram then spaces.
std::string uploadOfSize(size_t total, bool chunked) {
  // total must be at least the size of head, tail and diagram together, as the padding length is
  // an unsigned subtraction that would wrap around. The spaces are part of the file's content,
  // after the diagram, where JSON allows white space, so a body within the limit still converts.
  std::string head =
      "--b0undary\r\nContent-Disposition: form-data; name=\"file\"; "
      "filename=\"big.gliffy\"\r\n\r\n";
  std::string tail = "\r\n--b0undary--\r\n";
  std::string body = head + std::string(kEmptyDiagram) +
                     std::string(total - head.size() - tail.size() - kEmptyDiagram.size(), ' ') +
                     tail;
  std::string r =
      "POST /convert HTTP/1.1\r\nHost: localhost\r\nContent-Type: multipart/form-data; "
      "boundary=b0undary\r\n";
  if (!chunked) return r + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  r += "Transfer-Encoding: chunked\r\n\r\n";
  // Chunks of 65536 bytes, each announced in hex as 10000; the last may be shorter. A body of
  // 10485760 bytes makes exactly 160 of them, and the empty chunk after the loop ends the body.
  for (size_t at = 0; at < body.size(); at += 65536) {
    std::string_view chunk = std::string_view(body).substr(at, 65536);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    r += size;
    r += chunk;
    r += "\r\n";
  }
  return r + "0\r\n\r\n";
}

TEST_F(ServerTest, UploadBodyLimitIsTenMebibytes) {
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "Content-Length");
    {
      Client client(server.port());
      // Exactly the limit, 10 x 1048576 bytes, is accepted. In the chunked round the size lines
      // come on top of that on the wire, so the limit counts the decoded body and not its framing.
      std::string bytes = uploadOfSize(10485760, chunked);
      // Sending on a second thread lets the reply be read meanwhile. Until join, the checks are
      // EXPECTs: a failing ASSERT would return and destroy a joinable thread, which ends the whole
      // test program.
      std::thread sender([&] { client.send(bytes); });
      Reply r = client.read();
      sender.join();
      EXPECT_EQ(r.status, 200) << r.body.substr(0, 200);
      EXPECT_EQ(r.header("Content-Disposition"), "attachment; filename=\"big.drawio\"");
    }
    {
      Client client(server.port());
      // 2 MiB and one byte past the limit, 12582913 bytes in all.
      std::string bytes = uploadOfSize(10485761 + (2 << 20), chunked);
      // The reply may come while the client is still sending.
      std::thread sender([&] { client.send(bytes); });
      Reply r = client.read();
      EXPECT_EQ(r.status, 400);
      EXPECT_THAT(r.body, StartsWith("failed to parse form: "));
      EXPECT_THAT(r.body, EndsWith("http: request body too large\n"));
      // The connection cannot be reused, since the rest of the upload would be taken for the next
      // request.
      EXPECT_EQ(r.header("Connection"), "close");
      EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
      // Checked before join, while the sender may still be blocked in or failing its send.
      EXPECT_TRUE(client.peerClosed());
      sender.join();
    }
  }
}

TEST_F(ServerTest, UncleanPathIsRedirected) {
  Reply r = roundTrip(server.port(), request("GET", "//convert?a=1"));
  EXPECT_EQ(r.status, 301);
  EXPECT_EQ(r.header("Location"), "/convert?a=1");
  // The POST is redirected without being converted, even though it has a body: the redirect comes
  // before any handler.
  Reply post = roundTrip(server.port(), request("POST", "/x/../api/convert", "{}"));
  EXPECT_EQ(post.status, 301);
  EXPECT_EQ(post.header("Location"), "/api/convert");
  EXPECT_TRUE(log.lines().empty()) << "no handler ran";
}

TEST_F(ServerTest, HeadCarriesTheLengthOfTheGetBodyAndNoBody) {
  Client client(server.port());
  // Both requests use one connection on purpose; the second reply is what reveals a stray body
  // after the first.
  client.send(request("HEAD", "/openapi.json"));
  Reply head = client.read(/*head=*/true);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("Content-Length"), std::to_string(openAPIDocument.size()));
  // Had a body followed, this reply would not parse.
  client.send(request("GET", "/swagger"));
  Reply next = client.read();
  EXPECT_EQ(next.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(next.body, swaggerHTML);
}

TEST_F(ServerTest, ExpectContinueIsAnsweredBeforeTheBodyIsSent) {
  Client client(server.port());
  std::string body = apiBody(kEmptyDiagram);
  // Only the head goes out here. The body is held back until the interim reply has been read, so a
  // server that waited for the body first would leave this test without an answer.
  client.send(
      "POST /api/convert HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n");
  // The interim reply is a status line and an empty line, with no headers. The final reply follows
  // separately, once the body has been sent.
  EXPECT_EQ(client.readUntil("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  client.send(body);
  Reply r = client.read();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(xmlMember(r.body), libraryXml(kEmptyDiagram));
}

TEST_F(ServerTest, ChunkedApiBodyIsJoined) {
  // Chunk sizes are hexadecimal: 4, 5 and 10, which is 16, add up to the 25 bytes of the body. The
  // first cut falls inside the name "data", so the chunks must be joined before the JSON is read.
  Reply r = roundTrip(
      server.port(),
      "POST /api/convert HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n"
      "4\r\n{\"da\r\n5\r\nta\":\"\r\n10\r\n{\\\"stage\\\":{}}\"}\r\n0\r\n\r\n");
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(xmlMember(r.body), libraryXml(kEmptyDiagram));
}

TEST_F(ServerTest, MalformedRequestsGet400AndTheConnectionCloses) {
  // In order: a line that is no request line, a target with a bad escape, an HTTP/1.1 request
  // without Host, and a chunk size that is not hexadecimal. The last fails only in the body, after
  // its head was accepted.
  for (std::string bad :
       {std::string("GARBAGE\r\n\r\n"), std::string("GET /%zz HTTP/1.1\r\nHost: x\r\n\r\n"),
        std::string("GET / HTTP/1.1\r\n\r\n"),
        std::string(
            "POST /api/convert HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")}) {
    SCOPED_TRACE(bad);
    Client client(server.port());
    client.send(bad);
    Reply r = client.read();
    EXPECT_EQ(r.status, 400);
    // After a parse failure there is no telling where the next request would begin, so the
    // connection has to end.
    EXPECT_EQ(r.header("Connection"), "close");
    EXPECT_TRUE(client.peerClosed());
  }
}

TEST_F(ServerTest, AClientLeavingMidBodyEndsOnlyItsOwnRequest) {
  const std::string multipart = "Content-Type: multipart/form-data; boundary=b0undary\r\n";
  // Each case promises more body than it sends. The chunked one, for example, announces hex 10, 16
  // bytes, and delivers the 7 of {"data".
  const std::pair<const char*, std::string> cases[] = {
      {"upload cut short", "POST /convert HTTP/1.1\r\nHost: x\r\n" + multipart +
                               "Content-Length: 5000\r\n\r\n--b0undary\r\nContent-Dis"},
      {"oversized upload cut short", "POST /convert HTTP/1.1\r\nHost: x\r\n" + multipart +
                                         "Content-Length: 20000000\r\n\r\n--b0undary\r\n"},
      {"chunked API body cut short",
       "POST /api/convert HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
       "chunked\r\n\r\n10\r\n{\"data\""},
      // The API body has no limit, yet a length that is only announced must
      // not be allocated before the bytes arrive: this one cannot be.
      {"API body far shorter than announced",
       "POST /api/convert HTTP/1.1\r\nHost: x\r\nContent-Length: "
       "4611686018427387904\r\n\r\n{\"data\":\"{}\"}"},
  };
  Client bystander(server.port());  // a connection open across the others
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    Client client(server.port());
    ASSERT_TRUE(client.send(bytes));
    ::shutdown(client.fd(), SHUT_WR);
    // The server ends the connection, whether or not it still replied.
    char sink[65536];
    ssize_t n;
    // Only the write side was shut down, so a reply can still arrive; it is read and dropped. The
    // loop ends with 0 on an orderly close or below 0 on an error, and of the errors just a reset
    // counts as closed.
    while ((n = ::recv(client.fd(), sink, sizeof sink, 0)) > 0) {
    }
    EXPECT_TRUE(n == 0 || errno == ECONNRESET) << "still open";
  }
  for (const std::string& message : log.messages())
    EXPECT_THAT(message, ::testing::Not(HasSubstr("panic")));
  // The connection opened before the broken ones must still convert, which shows that the server
  // and its state survived them.
  bystander.send(apiRequest(kEmptyDiagram));
  EXPECT_EQ(bystander.read().status, 200);
}

TEST_F(ServerTest, HeadersUpToAMebibyteAreAccepted) {
  // The two values lie on either side of a mebibyte, 1048576 bytes: 1000000 leaves room for the
  // request's other header lines, and 1100000 is over by itself.
  std::string big = "X-Big: " + std::string(1000000, 'a') + "\r\n";
  EXPECT_EQ(roundTrip(server.port(), request("GET", "/", {}, big)).status, 200);
  std::string huge = "X-Huge: " + std::string(1100000, 'a') + "\r\n";
  Client client(server.port());
  client.send(request("GET", "/", {}, huge));
  EXPECT_EQ(client.read().status, 431);
}

TEST_F(ServerTest, RoutingAndLogsUseTheDecodedPath) {
  // %63 is "c", so the raw target differs from the route's path and matches only once decoded. The
  // log shows the decoded form as well. The request has no Content-Type, which the API does not
  // require.
  Reply r = roundTrip(server.port(), request("POST", "/api/%63onvert", apiBody(kEmptyDiagram)));
  EXPECT_EQ(r.status, 200);
  ASSERT_FALSE(log.messages().empty());
  EXPECT_THAT(log.messages()[0], StartsWith("[api] POST /api/convert from "));
}

TEST_F(ServerTest, UploadNameCannotAddOrSplitHeaders) {
  // The first name decodes to a, CR, LF and "X-Evil: 1.gliffy". Without its line break the rest
  // stays harmlessly inside the quoted value. The second loses a control byte, a tab and DEL, and
  // the third its escaped quotes, which would otherwise end the value early.
  const std::pair<const char*, const char*> cases[] = {
      {"form-data; name=\"file\"; filename*=UTF-8''a%0D%0AX-Evil%3A%201.gliffy",
       "attachment; filename=\"aX-Evil: 1.drawio\""},
      {"form-data; name=\"file\"; filename=\"t\x01\tb\x7f.gliffy\"",
       "attachment; filename=\"tb.drawio\""},
      {"form-data; name=\"file\"; filename=\"\\\"q\\\".gliffy\"",
       "attachment; filename=\"q.drawio\""},
  };
  for (const auto& [disposition, expected] : cases) {
    SCOPED_TRACE(disposition);
    Reply r = roundTrip(server.port(), uploadRequest(disposition, kEmptyDiagram));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Disposition"), expected);
    EXPECT_FALSE(r.hasHeader("X-Evil"));
    // The usual four headers of an upload reply, Content-Disposition, Content-Type, Content-Length
    // and Date, and nothing the name slipped in.
    EXPECT_EQ(r.headerNames().size(), 4u);
  }
}

TEST(ServerFaults, AFaultEndsOnlyItsOwnRequest) {
  LogCapture log;
  // Two paths throw and the rest goes through route, so one server can show both the fault and
  // normal service after it.
  RunningServer server([](const Request& r) -> Response {
    if (r.path == "/boom") throw std::runtime_error("boom");
    if (r.path == "/oom") throw std::bad_alloc();
    return route(r);
  });
  Client bystander(server.port());  // a connection open across the faults
  for (const char* path : {"/boom", "/oom"}) {
    SCOPED_TRACE(path);
    Client client(server.port());
    client.send(request("GET", path));
    // A status of 0 is how the client reports that the connection ended before any reply.
    EXPECT_EQ(client.read().status, 0) << "no reply";
    EXPECT_TRUE(client.peerClosed());
  }
  auto messages = log.messages();
  // One line for each fault. The requests sent so far log nothing else, so the count is exact.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(RE2::FullMatch(messages[0], R"(connection from 127\.0\.0\.1:\d+ failed: boom)"))
      << messages[0];
  // The wording of bad_alloc's message is left to the standard library, so only the type's name is
  // looked for.
  EXPECT_THAT(messages[1], HasSubstr("bad_alloc"));
  bystander.send(request("GET", "/swagger"));
  EXPECT_EQ(bystander.read().status, 200);
  EXPECT_EQ(roundTrip(server.port(), request("GET", "/openapi.json")).status, 200);
}

TEST_F(ServerTest, DeeplyNestedDocumentConvertsOnAConversionThread) {
  // Objects nested through "children": two JSON levels each, near the
  // reader's 10000-level limit.
  constexpr int depth = 4900;
  // The root object, the stage and its objects array make 3 levels, and each nested object adds
  // itself and its children array: 3 + 2 x 4900 = 9803, just under the limit.
  std::string doc = "{\"stage\":{\"objects\":[";
  for (int i = 0; i < depth; ++i)
    doc += "{\"id\":" + std::to_string(i) +
           ",\"x\":0,\"y\":0,\"width\":10,\"height\":10,\"children\":[";
  // Closes one children array and one object per level, as many as were opened; the line after
  // closes the objects array, the stage and the root.
  for (int i = 0; i < depth; ++i) doc += "]}";
  doc += "]}}";
  Reply r = roundTrip(server.port(), apiRequest(doc));
  EXPECT_EQ(r.status, 200) << r.body.substr(0, 300);
  EXPECT_THAT(xmlMember(r.body), StartsWith("<mxfile>"));
}

// Where a conversion runs follows the size of its body: up to the limit on
// the event loop that read it (the thread that answers a GET on the same
// connection), past it on a conversion thread. Both have stacks for a
// deeply nested document, and the reply is the same.
TEST(ServerThreads, ConversionsRunOnTheEventLoopUpToTheLimitAndOnThePoolPastIt) {
  constexpr int depth = 4900;
  std::string doc = "{\"stage\":{\"objects\":[";
  for (int i = 0; i < depth; ++i) doc += "{\"id\":" + std::to_string(i) + ",\"children\":[";
  for (int i = 0; i < depth; ++i) doc += "]}";
  doc += "]}}";
  const std::string body = apiBody(doc);
  std::vector<std::string> replies;
  // The limit is inclusive: a body of exactly that size stays on the loop, and with one byte less
  // allowed it goes to the pool. 0 and 1 << 30 are the far ends on either side.
  for (uint64_t limit : {uint64_t{0}, body.size() - 1, uint64_t{body.size()}, uint64_t{1} << 30}) {
    SCOPED_TRACE("loop body limit " + std::to_string(limit));
    const bool onLoop = body.size() <= limit;
    Limits limits = RunningServer::smallPools();
    limits.loopBodyLimit = limit;
    // The mutex and the list are captured by reference, so they are declared before the server and
    // outlive it. The lock is needed because the handler may run on a loop thread for one request
    // and on a pool thread for the next.
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    RunningServer server(
        [&](Request& r) {
          {
            std::lock_guard lock(mutex);
            threads.push_back(std::this_thread::get_id());
          }
          return routeOwned(r);
        },
        bodyPolicy, limits);
    Client client(server.port());
    // A request without a body first, to record the id of the loop thread that owns this
    // connection; the conversion's thread is then compared with it.
    client.send(request("GET", "/healthz"));
    EXPECT_EQ(client.read().status, 200);
    client.send(request("POST", "/api/convert", body, "Content-Type: application/json\r\n"));
    Reply r = client.read();
    ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
    EXPECT_THAT(xmlMember(r.body), StartsWith("<mxfile>"));
    replies.push_back(r.body);
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0] == threads[1], onLoop);
  }
  // All four runs sent the same body, so the choice of thread must not change a byte of the reply.
  for (const std::string& reply : replies) EXPECT_EQ(reply, replies[0]);
}

// Each event loop answers its own connections' small requests, so new
// connections go to the loops with the fewest.
TEST(ServerThreads, ConnectionsAreSpreadOverTheEventLoops) {
  Limits limits = RunningServer::smallPools();
  limits.ioThreads = 4;
  std::mutex mutex;
  std::map<std::thread::id, int> served;  // connections per loop: one request each
  RunningServer server(
      [&](Request&) {
        // Handlers run on four loop threads at once and share the map, hence the lock.
        std::lock_guard lock(mutex);
        ++served[std::this_thread::get_id()];
        return Response{};
      },
      bodyPolicy, limits);
  // Closing a connection would lower its loop's count and blur the spreading, so the clients are
  // kept to the end of the test.
  std::vector<std::unique_ptr<Client>> clients;  // all held open
  for (int i = 0; i < 12; ++i) {
    clients.push_back(std::make_unique<Client>(server.port()));
    clients.back()->send(request("GET", "/healthz"));
    // Waiting for the reply means that one connection is placed and served before the next is
    // opened, so the loops' counts are up to date when it is assigned.
    ASSERT_EQ(clients.back()->read().status, 200);
  }
  // A loop enters the map with its first request, so four entries mean that none was left idle.
  ASSERT_EQ(served.size(), 4u);
  auto [fewest, most] = std::minmax_element(served.begin(), served.end(),
                                            [](auto& a, auto& b) { return a.second < b.second; });
  // An even spread would be 12 / 4 = 3 each. A gap of up to 2 is allowed, for example 2, 3, 3 and
  // 4.
  EXPECT_LE(most->second - fewest->second, 2);
}

// The loops of one server listen together at its address; another server
// cannot join them there, and the address is free again once it stops.
TEST(ServerThreads, AnAddressInUseIsRefusedToASecondServer) {
  Limits limits = RunningServer::smallPools();
  // With several loops the first server has several listeners at one address, so sharing it must
  // work within a server and still be refused across servers.
  limits.ioThreads = 3;
  std::string address;
  {
    RunningServer first(limits);
    address = "127.0.0.1:" + std::to_string(first.port());
    Server second(routeOwned, bodyPolicy, limits);
    // The port is the one the first server was given at start, so the address is certain to be
    // taken. The failure comes back as a result with a message and not as an exception.
    auto refused = second.listen(address);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "listen tcp " + address + ": bind: address already in use");
    // Every loop of the first still answers.
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(roundTrip(first.port(), request("GET", "/healthz")).status, 200);
  }
  // The block above has ended, so the first server is gone and its listeners are closed; a
  // listener left behind would make this listen fail.
  Server again(routeOwned, bodyPolicy, limits);
  EXPECT_TRUE(again.listen(address));
}

}  // namespace
}  // namespace wendlow::server
