#include "cmd/server/multipart.h"

#include <algorithm>

#include "cmd/server/logger.h"
#include "cmd/server/percent_decoding.h"
#include "wendlow/base/case_fold.h"

namespace wendlow::server {

namespace {

constexpr std::string_view tooLarge = "http: request body too large";

bool isTSpecial(char c) {
  return std::string_view("()<>@,;:\\\"/[]?=").find(c) != std::string_view::npos;
}

bool isTokenChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7F && !isTSpecial(c);
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  s = trimLeft(s);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string_view consumeToken(std::string_view& v) {
  size_t n = 0;
  while (n < v.size() && isTokenChar(v[n])) ++n;
  std::string_view token = v.substr(0, n);
  v.remove_prefix(n);
  return token;
}

// How a backslash inside a quoted value is read.
enum class Backslash {
  // Escapes a special character only, so Windows paths such as
  // "C:\dir\a.gliffy" survive.
  EscapesSpecials,
  // Is a plain character: browsers send a quote in a file name as %22, never
  // as \", so a path ending in "\" ends with the quote after it.
  Literal,
};

// A token or a quoted string.
bool consumeValue(std::string_view& v, std::string& out, Backslash backslash) {
  out.clear();
  if (v.empty()) return false;
  if (v.front() != '"') {
    std::string_view token = consumeToken(v);
    out.assign(token);
    return !token.empty();
  }
  for (size_t i = 1; i < v.size(); ++i) {
    char c = v[i];
    if (c == '"') {
      v.remove_prefix(i + 1);
      return true;
    }
    if (c == '\\' && backslash == Backslash::EscapesSpecials && i + 1 < v.size() &&
        isTSpecial(v[i + 1])) {
      out += v[++i];
    } else if (c == '\r' || c == '\n') {
      return false;
    } else {
      out += c;
    }
  }
  return false;
}

// charset'language'percent-encoded, for the two charsets that need no
// conversion.
bool decodeExtended(std::string_view v, std::string& out) {
  size_t a = v.find('\'');
  if (a == std::string_view::npos) return false;
  size_t b = v.find('\'', a + 1);
  if (b == std::string_view::npos || v.find('\'', b + 1) != std::string_view::npos) return false;
  std::string charset = lower(v.substr(0, a));
  if (charset != "us-ascii" && charset != "utf-8") return false;
  out.clear();
  return appendPercentDecoded(v.substr(b + 1), out);
}

Result<void> checkMediaType(std::string_view s) {
  std::string_view type = consumeToken(s);
  if (type.empty()) return fail("mime: no media type");
  if (s.empty()) return {};
  if (s.front() != '/') return fail("mime: expected slash after first token");
  s.remove_prefix(1);
  if (consumeToken(s).empty()) return fail("mime: expected token after slash");
  if (!s.empty()) return fail("mime: unexpected content after media subtype");
  return {};
}

using ParamList = std::vector<std::pair<std::string, std::string>>;

// The entries of a parameter list ordered by name, for lookups by binary
// search: a request with many parameters costs O(n log n), and no choice of
// names can make it slower, as colliding hashes could.
class ParamIndex {
 public:
  explicit ParamIndex(const ParamList& list) : list_(list) {
    order_.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) order_.push_back(i);
    // Equal names keep list order, so a lookup finds the first of them.
    std::sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
      const int c = list[a].first.compare(list[b].first);
      return c < 0 || (c == 0 && a < b);
    });
  }

  // The position in the list of the first entry named `key`, or npos.
  size_t find(std::string_view key) const {
    auto it = std::lower_bound(
        order_.begin(), order_.end(), key,
        [&](size_t i, std::string_view k) { return std::string_view(list_[i].first) < k; });
    return it != order_.end() && list_[*it].first == key ? *it : npos;
  }

  bool hasDuplicate() const {
    for (size_t k = 1; k < order_.size(); ++k)
      if (list_[order_[k]].first == list_[order_[k - 1]].first) return true;
    return false;
  }

  static constexpr size_t npos = static_cast<size_t>(-1);

 private:
  const ParamList& list_;
  std::vector<size_t> order_;
};

// The distinct names before the first "*" of the pieces, in order of first
// appearance.
std::vector<std::string> continuationBases(const ParamList& pieces) {
  ParamList bases;  // (base, unused) so that ParamIndex can order them
  bases.reserve(pieces.size());
  for (const auto& [key, value] : pieces) bases.emplace_back(key.substr(0, key.find('*')), "");
  std::vector<size_t> firsts;
  ParamIndex index(bases);
  for (size_t i = 0; i < bases.size(); ++i)
    if (index.find(bases[i].first) == i) firsts.push_back(i);
  std::vector<std::string> out;
  out.reserve(firsts.size());
  for (size_t i : firsts) out.push_back(std::move(bases[i].first));
  return out;
}

// Joins "name*" and "name*0", "name*1*", ... pieces into "name".
void resolveContinuations(ParamList& params, const ParamList& pieces) {
  const ParamIndex pieceIndex(pieces);
  const auto piece = [&](const std::string& key) -> const std::string* {
    size_t at = pieceIndex.find(key);
    return at == ParamIndex::npos ? nullptr : &pieces[at].second;
  };
  // The bases are distinct, so each one either replaces a plain parameter
  // or is appended once; the index needs no update.
  const ParamIndex paramIndex(params);
  const auto set = [&](const std::string& base, std::string value) {
    size_t at = paramIndex.find(base);
    if (at != ParamIndex::npos) {
      params[at].second = std::move(value);
    } else {
      params.emplace_back(base, std::move(value));
    }
  };
  for (const std::string& base : continuationBases(pieces)) {
    if (const std::string* single = piece(base + "*")) {
      std::string decoded;
      if (decodeExtended(*single, decoded)) set(base, std::move(decoded));
      continue;
    }
    std::string joined;
    bool valid = false;
    for (int n = 0;; ++n) {
      std::string simple = base + "*" + std::to_string(n);
      if (const std::string* v = piece(simple)) {
        valid = true;
        joined += *v;
        continue;
      }
      const std::string* v = piece(simple + "*");
      if (!v) break;
      valid = true;
      std::string decoded;
      if (n == 0) {
        if (decodeExtended(*v, decoded)) joined += decoded;
      } else {
        appendPercentDecoded(*v, decoded);
        joined += decoded;
      }
    }
    if (valid) set(base, std::move(joined));
  }
}

// Reads a media type and its parameters with one reading of backslashes.
Result<MediaType> parseMediaTypeWith(std::string_view value, Backslash backslash) {
  size_t semi = value.find(';');
  std::string_view base = value.substr(0, semi);
  MediaType media;
  media.type = lower(trim(base));
  if (auto ok = checkMediaType(media.type); !ok) return std::unexpected(ok.error());
  // Every parameter in order, up to the first malformed one.
  ParamList all;
  bool malformed = false;
  std::string_view v = value.substr(base.size());
  while (!v.empty()) {
    v = trimLeft(v);
    if (v.empty()) break;
    std::string_view rest = v;
    bool ok = false;
    std::string key, paramValue;
    if (rest.front() == ';') {
      rest = trimLeft(rest.substr(1));
      key = lower(consumeToken(rest));
      rest = trimLeft(rest);
      if (!key.empty() && !rest.empty() && rest.front() == '=') {
        rest = trimLeft(rest.substr(1));
        // A quoted empty string is a value; an empty token is not.
        ok = consumeValue(rest, paramValue, backslash);
      }
    }
    if (!ok) {
      malformed = trim(v) != ";";  // a trailing semicolon is allowed
      break;
    }
    all.emplace_back(std::move(key), std::move(paramValue));
    v = rest;
  }
  // A repeated name before the malformed parameter is the first fault met.
  if (ParamIndex(all).hasDuplicate()) return fail("mime: duplicate parameter name");
  if (malformed) return fail("mime: invalid media parameter");
  ParamList pieces;
  for (auto& entry : all) {
    ParamList& target = entry.first.find('*') != std::string::npos ? pieces : media.params;
    target.push_back(std::move(entry));
  }
  resolveContinuations(media.params, pieces);
  return media;
}

// One line including its "\n"; `eof` when the data ends without one.
std::string_view readLine(std::string_view body, size_t& pos, bool& eof) {
  size_t nl = body.find('\n', pos);
  eof = nl == std::string_view::npos;
  size_t end = eof ? body.size() : nl + 1;
  std::string_view line = body.substr(pos, end - pos);
  pos = end;
  return line;
}

std::string_view skipLinearWhite(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

class FormParser {
 public:
  FormParser(std::string_view body, std::string_view boundary, bool truncated)
      : body_(body), truncated_(truncated) {
    dashBoundary_ = "--";
    dashBoundary_ += boundary;
    nlDashBoundary_ = "\r\n" + dashBoundary_;
  }

  Result<MultipartForm> parse() {
    if (dashBoundary_ == "--") return fail("multipart: boundary is empty");
    MultipartForm form;
    for (;;) {
      auto more = nextPart();
      if (!more) return std::unexpected(more.error());
      if (!*more) return form;
      auto headers = readHeaders();
      if (!headers) return std::unexpected(headers.error());
      auto content = readContent();
      if (!content) return std::unexpected(content.error());
      addPart(form, *headers, *content);
    }
  }

 private:
  Result<void> endOfData(std::string_view context, std::string_view eofText) {
    std::string message(context);
    message += truncated_ ? tooLarge : eofText;
    return fail(std::move(message));
  }

  bool isFinalBoundary(std::string_view line) const {
    if (!line.starts_with(dashBoundary_) || !line.substr(dashBoundary_.size()).starts_with("--"))
      return false;
    std::string_view rest = skipLinearWhite(line.substr(dashBoundary_.size() + 2));
    return rest.empty() || rest == nl_;
  }

  bool isDelimiterLine(std::string_view line) {
    if (!line.starts_with(dashBoundary_)) return false;
    std::string_view rest = skipLinearWhite(line.substr(dashBoundary_.size()));
    // A body whose first boundary line ends in a bare LF uses bare LFs.
    if (partsRead_ == 0 && rest == "\n") {
      nl_.erase(0, 1);
      nlDashBoundary_.erase(0, 1);
    }
    return rest == nl_;
  }

  // Advances to the next part's headers; false at the closing boundary.
  Result<bool> nextPart() {
    bool expectNewPart = false;
    for (;;) {
      bool eof = false;
      std::string_view line = readLine(body_, pos_, eof);
      if (eof && !truncated_ && isFinalBoundary(line)) return false;
      if (eof) {
        auto e = endOfData("multipart: NextPart: ", "EOF");
        return std::unexpected(e.error());
      }
      if (isDelimiterLine(line)) {
        ++partsRead_;
        return true;
      }
      if (isFinalBoundary(line)) return false;
      if (expectNewPart) return fail("multipart: expecting a new Part; got line " + quote(line));
      if (partsRead_ == 0) continue;  // preamble
      if (line == nl_) {
        expectNewPart = true;
        continue;
      }
      return fail("multipart: unexpected line in Next(): " + quote(line));
    }
  }

  Result<std::vector<std::pair<std::string, std::string>>> readHeaders() {
    std::vector<std::pair<std::string, std::string>> headers;
    for (;;) {
      bool eof = false;
      std::string_view line = readLine(body_, pos_, eof);
      if (eof) {
        auto e = endOfData("", "unexpected EOF");
        return std::unexpected(e.error());
      }
      line.remove_suffix(1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.empty()) return headers;
      // Folded continuation of the previous header.
      if (line.front() == ' ' || line.front() == '\t') {
        if (headers.empty())
          return fail("malformed MIME header initial line: " + std::string(line));
        headers.back().second += ' ';
        headers.back().second += trim(line);
        continue;
      }
      size_t colon = line.find(':');
      std::string_view key =
          colon == std::string_view::npos ? std::string_view{} : line.substr(0, colon);
      if (key.empty() || !std::all_of(key.begin(), key.end(), isTokenChar))
        return fail("malformed MIME header line: " + std::string(line));
      headers.emplace_back(std::string(key), std::string(trim(line.substr(colon + 1))));
    }
  }

  // The content up to the next boundary that is followed by white space,
  // a line end, "--" or the end of the data.
  Result<std::string_view> readContent() {
    size_t from = pos_;
    // The first boundary may follow the headers' blank line directly.
    std::string_view direct = std::string_view(nlDashBoundary_).substr(nl_.size());
    if (boundaryAt(pos_, direct)) return std::string_view{};
    for (size_t at = pos_;;) {
      size_t hit = body_.find(nlDashBoundary_, at);
      if (hit == std::string_view::npos) {
        auto e = endOfData("", "unexpected EOF");
        return std::unexpected(e.error());
      }
      if (boundaryAt(hit, nlDashBoundary_)) {
        pos_ = hit;
        return body_.substr(from, hit - from);
      }
      at = hit + 1;
    }
  }

  bool boundaryAt(size_t at, std::string_view prefix) const {
    if (body_.substr(at, prefix.size()) != prefix) return false;
    size_t after = at + prefix.size();
    if (after == body_.size()) return !truncated_;
    char c = body_[after];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return true;
    return c == '-' && after + 1 < body_.size() && body_[after + 1] == '-';
  }

  void addPart(MultipartForm& form, const std::vector<std::pair<std::string, std::string>>& headers,
               std::string_view content) {
    const std::string* disposition = nullptr;
    for (const auto& [key, value] : headers) {
      if (equalFold(key, "Content-Disposition")) {
        disposition = &value;
        break;
      }
    }
    if (!disposition) return;
    auto media = parseMediaType(*disposition);
    if (!media || media->type != "form-data") return;
    const std::string* name = media->param("name");
    if (!name || name->empty()) return;
    const std::string* filename = media->param("filename");
    if (!filename || filename->empty()) {
      form.values.push_back({*name, content});
    } else {
      form.files.push_back({*name, baseName(*filename), content});
    }
  }

  std::string_view body_;
  bool truncated_;
  size_t pos_ = 0;
  int partsRead_ = 0;
  std::string nl_ = "\r\n";
  std::string dashBoundary_;
  std::string nlDashBoundary_;
};

}  // namespace

const std::string* MediaType::param(std::string_view name) const {
  for (const auto& [k, v] : params)
    if (k == name) return &v;
  return nullptr;
}

Result<MediaType> parseMediaType(std::string_view value) {
  auto media = parseMediaTypeWith(value, Backslash::EscapesSpecials);
  if (media || value.find('\\') == std::string_view::npos) return media;
  // A Windows path ending in "\" reads as an escaped closing quote.
  auto literal = parseMediaTypeWith(value, Backslash::Literal);
  return literal ? literal : media;
}

Result<std::string> formBoundary(std::string_view contentType) {
  constexpr std::string_view notMultipart = "request Content-Type isn't multipart/form-data";
  if (contentType.empty()) return fail(std::string(notMultipart));
  auto media = parseMediaType(contentType);
  if (!media || media->type != "multipart/form-data") return fail(std::string(notMultipart));
  const std::string* boundary = media->param("boundary");
  if (!boundary) return fail("no multipart boundary param in Content-Type");
  return *boundary;
}

const FormFile* MultipartForm::firstFile(std::string_view field) const {
  for (const FormFile& f : files)
    if (f.field == field) return &f;
  return nullptr;
}

Result<MultipartForm> parseMultipartForm(std::string_view body, std::string_view boundary,
                                         bool truncated) {
  return FormParser(body, boundary, truncated).parse();
}

std::string baseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace wendlow::server
