// wendlow writes, byte for byte, the XML that /api/convert answers for the
// same document with the same table. The service runs on an ephemeral
// loopback port (the test build of the same routes), in a working folder
// that holds the table at the path the service reads it from.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <re2/re2.h>

#include "cli_test_support.h"
#include "wendlow/base/json_reader.h"

namespace wendlow::cli::testing {
namespace {

constexpr const char* kServiceTablePath = "java/gliffy/importer/gliffyTranslation.properties";

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// POSTs one request on its own connection and returns the whole reply.
std::string Post(uint16_t port, const std::string& path, const std::string& body) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    std::string request =
        "POST " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n" +
        "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body;
    std::string_view rest = request;
    while (!rest.empty()) {
      ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    char chunk[65536];
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
      reply.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return reply;
}

// The `xml` member of a 200 reply; empty for any other reply.
std::string XmlOfReply(const std::string& reply) {
  size_t bodyAt = reply.find("\r\n\r\n");
  if (reply.rfind("HTTP/1.1 200 ", 0) != 0 || bodyAt == std::string::npos) return {};
  JsonReader reader(std::string_view(reply).substr(bodyAt + 4));
  std::string key, xml;
  if (!reader.beginObject()) return {};
  for (auto more = reader.nextMember(key); more && *more; more = reader.nextMember(key)) {
    if (key == "xml") {
      if (!reader.readString(xml)) return {};
    } else if (!reader.skipValue()) {
      return {};
    }
  }
  return xml;
}

class Service {
 public:
  explicit Service(const fs::path& folder) : process_({}, folder, WENDLOW_TEST_SERVER) {}
  // The port from the line "listening on 127.0.0.1:PORT" on its standard output.
  uint16_t Port() { return port_ ? port_ : (port_ = readPort()); }

 private:
  uint16_t readPort() {
    std::string line = process_.ReadOutputUntil("\n");
    unsigned port = 0;
    RE2::PartialMatch(line, R"(listening on 127\.0\.0\.1:(\d+))", &port);
    return static_cast<uint16_t>(port);
  }
  Process process_;
  uint16_t port_ = 0;
};

TEST(ServiceParity, SameBytesAsTheServiceWithTheSameTable) {
  TempFolder folder;
  const std::string table =
      "com.gliffy.shape.basic.basic_v1.default.rectangle=fromTable;\n"
      "com.gliffy.shape.basic.basic_v1.default.ellipse=ellipse;fromTable=1;\n";
  WriteFile(folder / kServiceTablePath, table);
  WriteFile(folder / "table.properties", table);
  std::vector<std::string> inputs;
  for (const char* name : {"rectangle.gliffy", "two-pages.gliffy"}) {
    WriteFile(folder / "in" / name, Fixture(name));
    inputs.push_back(name);
  }
  // The corpus, when it is there, gives the comparison real diagrams.
  fs::path corpus = CorpusDir() / "gliffy";
  std::error_code error;
  if (fs::is_directory(corpus, error))
    for (const auto& entry : fs::directory_iterator(corpus))
      if (entry.path().extension() == ".gliffy") {
        std::string name = "corpus-" + entry.path().filename().string();
        fs::copy_file(entry.path(), folder / "in" / name);
        inputs.push_back(name);
      }

  Finished run =
      RunWendlow(folder.path(), {"-q", "--table", "table.properties", "-o", "out", "in"});
  ASSERT_EQ(run.status, 0) << run.err;

  Service service(folder.path());
  uint16_t port = service.Port();
  ASSERT_NE(port, 0);
  for (const std::string& name : inputs) {
    SCOPED_TRACE(name);
    std::string reply =
        Post(port, "/api/convert", "{\"data\":" + JsonString(ReadFile(folder / "in" / name)) + "}");
    std::string xml = XmlOfReply(reply);
    ASSERT_FALSE(xml.empty()) << reply.substr(0, 300);
    EXPECT_EQ(ReadFile(folder / "out" / (fs::path(name).stem().string() + ".drawio")), xml);
  }

  // Every page on request, through the option and through the member.
  Finished allPages = RunWendlow(folder.path(), {"-q", "--table", "table.properties", "--all-pages",
                                                 "-o", "all.drawio", "in/two-pages.gliffy"});
  ASSERT_EQ(allPages.status, 0) << allPages.err;
  std::string allXml = XmlOfReply(Post(
      port, "/api/convert",
      "{\"data\":" + JsonString(ReadFile(folder / "in/two-pages.gliffy")) + ",\"allPages\":true}"));
  EXPECT_NE(allXml.find("</diagram><diagram "), std::string::npos) << allXml;
  EXPECT_EQ(ReadFile(folder / "all.drawio"), allXml);

  EXPECT_NE(XmlOfReply(Post(port, "/api/convert",
                            "{\"data\":" + JsonString(Fixture("rectangle.gliffy")) + "}"))
                .find("fromTable"),
            std::string::npos)
      << "the service read the table";
}

}  // namespace
}  // namespace wendlow::cli::testing
