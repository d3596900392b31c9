// Helpers for bench/http_goals.sh:
//   wendlow-bench-tool generate MIB     the generated diagram of about MIB MiB, to stdout
//   wendlow-bench-tool api-body FILE    {"data": <FILE as a JSON string>}, to stdout
//   wendlow-bench-tool parse-ms FILE    best time of a simdjson DOM parse of FILE, in ms
//   wendlow-bench-tool post-ms PORT FILE REPLY
//                                       best of three POSTs of FILE to /api/convert on
//                                       127.0.0.1:PORT, in ms, each on a new connection;
//                                       the last reply's body goes to REPLY

#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "bench/generated_diagram.h"
#include "bench/timed_post.h"

namespace {

bool readFile(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// `text` as one JSON string, quotes included.
std::string jsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + text.size() / 4 + 2);
  out += '"';
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

int parseMillis(const std::string& text) {
  const simdjson::padded_string padded(text);
  simdjson::dom::parser parser;
  double best = 1e300;
  for (int run = 0; run < 10; ++run) {
    const auto start = std::chrono::steady_clock::now();
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS) {
      std::cerr << "simdjson rejects the document\n";
      return 1;
    }
    const auto end = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::printf("%.3f\n", best);
  return 0;
}

int postMillis(int port, const std::string& body, const char* replyPath) {
  double best = 1e300;
  wendlow::bench::TimedPost post;
  for (int run = 0; run < 3; ++run) {
    post = wendlow::bench::PostOnce("127.0.0.1", port, "/api/convert", "application/json", body);
    if (!post.error.empty()) {
      std::cerr << "post: " << post.error << "\n";
      return 1;
    }
    best = std::min(best, post.seconds * 1000);
  }
  std::ofstream(replyPath, std::ios::binary) << post.body;
  std::printf("%.3f\n", best);
  return post.status == 200 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 2 ? argv[1] : "";
  if (command == "generate") {
    const std::string text =
        wendlow::bench::generatedDiagram(static_cast<size_t>(std::atoll(argv[2])) << 20);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  std::string text;
  if ((command == "api-body" || command == "parse-ms") && !readFile(argv[2], text)) {
    std::cerr << "cannot read " << argv[2] << "\n";
    return 1;
  }
  if (command == "api-body") {
    const std::string body = "{\"data\":" + jsonString(text) + "}";
    std::fwrite(body.data(), 1, body.size(), stdout);
    return 0;
  }
  if (command == "parse-ms") return parseMillis(text);
  if (command == "post-ms" && argc > 4) {
    if (!readFile(argv[3], text)) {
      std::cerr << "cannot read " << argv[3] << "\n";
      return 1;
    }
    return postMillis(std::atoi(argv[2]), text, argv[4]);
  }
  std::cerr << "usage: wendlow-bench-tool generate MIB | api-body FILE | parse-ms FILE | "
               "post-ms PORT FILE REPLY\n";
  return 2;
}
