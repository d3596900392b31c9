/*
 * Checks how an upload is taken apart: the boundary is read from the Content-Type, then splits the
 * body into files and plain values, while header parameters and file names follow rules of their
 * own. Most tests are tables of input and expected result, and each builds its own input, so their
 * order does not matter. Error messages are compared word for word, which makes their wording part
 * of what callers may rely on. One test uses very large headers to keep parsing time from growing
 * with the square of the parameter count.
 */
#include "cmd/server/multipart.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace wendlow::server {
namespace {

struct BoundaryCase {
  const char* contentType;
  const char* boundary;  // nullptr: an error is expected
  const char* error;
};

TEST(FormBoundary, ReadsTheBoundaryParameterOrRefuses) {
  // Names match in either case, and a quoted boundary may hold spaces and semicolons. A parameter
  // without "=" makes the whole header unreadable, so it gets the same error as a wrong type. Only
  // a readable multipart/form-data header that lacks the parameter gets the message about the
  // boundary.
  const BoundaryCase cases[] = {
      {"multipart/form-data; boundary=----WebKitFormBoundaryX1", "----WebKitFormBoundaryX1", ""},
      {"Multipart/Form-Data; Boundary=\"a b;c\"", "a b;c", ""},
      {"multipart/form-data;boundary=x;", "x", ""},
      {"application/json", nullptr, "request Content-Type isn't multipart/form-data"},
      {"", nullptr, "request Content-Type isn't multipart/form-data"},
      {"multipart/mixed; boundary=x", nullptr, "request Content-Type isn't multipart/form-data"},
      {"multipart/form-data; boundary", nullptr, "request Content-Type isn't multipart/form-data"},
      {"multipart/form-data", nullptr, "no multipart boundary param in Content-Type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contentType);
    auto boundary = formBoundary(c.contentType);
    if (c.boundary) {
      ASSERT_TRUE(boundary) << boundary.error().message;
      EXPECT_EQ(*boundary, c.boundary);
    } else {
      ASSERT_FALSE(boundary);
      EXPECT_EQ(boundary.error().message, c.error);
    }
  }
}

TEST(MediaType, ExtendedFilenameWinsAndContinuationsJoin) {
  // Both forms of the name are given and the extended one has to win. Its percent escapes decode
  // to the three UTF-8 bytes of the euro sign and a space.
  auto m = parseMediaType(
      "form-data; name=\"file\"; filename=\"plain.gliffy\"; filename*=UTF-8''%e2%82%ac%20x.gliffy");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->type, "form-data");
  EXPECT_EQ(*m->param("filename"), "\xe2\x82\xac x.gliffy");
  EXPECT_EQ(*m->param("name"), "file");

  // Piece 0 ends in "*" and is percent-decoded, while piece 1 is taken as it stands: "a%20" and
  // "b.gliffy" join to "a b.gliffy".
  auto joined = parseMediaType("form-data; name=f; filename*0*=utf-8''a%20; filename*1=b.gliffy");
  ASSERT_TRUE(joined);
  EXPECT_EQ(*joined->param("filename"), "a b.gliffy");

  // An unknown charset drops the extended form; the plain one stays.
  auto latin = parseMediaType("form-data; filename=\"p.gliffy\"; filename*=iso-8859-1''%e9.gliffy");
  ASSERT_TRUE(latin);
  EXPECT_EQ(*latin->param("filename"), "p.gliffy");

  EXPECT_FALSE(parseMediaType("form-data; name=a; name=b"));
  EXPECT_FALSE(parseMediaType("form-data; name=\"unterminated"));
}

struct FormCase {
  const char* what;
  std::string body;
  // Passed on to the parser to say that the body was cut at a size limit. The same unfinished body
  // then fails with "request body too large" where it would otherwise report an unexpected EOF.
  bool truncated;
  // Expected first file of field "file" (nullopt: none), or the error.
  std::optional<std::string> filename;
  std::string content;
  std::string error;
};

// Has to match the boundary that part() and the table rows spell out literally.
constexpr const char* B = "XyZ";

// Writes one part and no closing delimiter. Callers append "--XyZ--" themselves, or leave it off
// to test a body that ends too early. The line end after the content belongs to the next delimiter
// and is not part of the file.
std::string part(const std::string& disposition, const std::string& content) {
  return "--XyZ\r\nContent-Disposition: " + disposition + "\r\nContent-Type: text/plain\r\n\r\n" +
         content + "\r\n";
}

TEST(MultipartForm, ParsesPartsAndRefusesBrokenBodies) {
  const std::string fileDisp = "form-data; name=\"file\"; filename=\"flow.gliffy\"";
  // The rows go from accepted bodies with a file, through bodies that parse but hold no matching
  // file, to refused ones. Content starting with a NUL byte needs the explicit length of 5, since
  // a plain literal would end there. Forward slashes in a file name cut it to its last element,
  // while backslashes stay.
  const FormCase cases[] = {
      {"one file", part(fileDisp, "{\"a\":1}") + "--XyZ--\r\n", false, "flow.gliffy", "{\"a\":1}",
       ""},
      {"bare LF line ends", "--XyZ\nContent-Disposition: " + fileDisp + "\n\nabc\n--XyZ--\n", false,
       "flow.gliffy", "abc", ""},
      {"preamble and epilogue ignored",
       "preamble line\r\n" + part(fileDisp, "x") + "--XyZ--\r\nepilogue", false, "flow.gliffy", "x",
       ""},
      {"boundary look-alikes inside the content",
       part(fileDisp, "a\r\n--XyZa\r\n--XyZ-b\r\n--Xy") + "--XyZ--", false, "flow.gliffy",
       "a\r\n--XyZa\r\n--XyZ-b\r\n--Xy", ""},
      {"empty content", part(fileDisp, "") + "--XyZ--\r\n", false, "flow.gliffy", "", ""},
      {"binary content with CR and LF", part(fileDisp, std::string("\0\r\n\r\x01", 5)) + "--XyZ--",
       false, "flow.gliffy", std::string("\0\r\n\r\x01", 5), ""},
      {"path reduced to its last element",
       part("form-data; name=\"file\"; filename=\"C:/dir/sub/flow.gliffy\"", "x") + "--XyZ--",
       false, "flow.gliffy", "x", ""},
      {"backslashes kept",
       part("form-data; name=\"file\"; filename=\"C:\\dir\\a.gliffy\"", "x") + "--XyZ--", false,
       "C:\\dir\\a.gliffy", "x", ""},
      {"path ending in a backslash",
       part("form-data; name=\"file\"; filename=\"C:\\dir\\\"", "x") + "--XyZ--", false,
       "C:\\dir\\", "x", ""},
      {"path ending in a backslash before more parameters",
       part("form-data; filename=\"C:\\dir\\\"; name=\"file\"", "x") + "--XyZ--", false,
       "C:\\dir\\", "x", ""},
      {"first of two files",
       part(fileDisp, "one") + part("form-data; name=file; filename=b.gliffy", "two") + "--XyZ--",
       false, "flow.gliffy", "one", ""},
      {"folded disposition header",
       "--XyZ\r\nContent-Disposition: form-data;\r\n name=\"file\"; "
       "filename=\"f.gliffy\"\r\n\r\nx\r\n--XyZ--",
       false, "f.gliffy", "x", ""},
      {"plain field is not a file", part("form-data; name=\"file\"", "text") + "--XyZ--", false,
       std::nullopt, "", ""},
      {"empty filename is not a file",
       part("form-data; name=\"file\"; filename=\"\"", "t") + "--XyZ--", false, std::nullopt, "",
       ""},
      {"other field only",
       part("form-data; name=\"other\"; filename=\"a.gliffy\"", "t") + "--XyZ--", false,
       std::nullopt, "", ""},
      {"not form-data", part("attachment; name=\"file\"; filename=\"a.gliffy\"", "t") + "--XyZ--",
       false, std::nullopt, "", ""},
      {"closing boundary only", "--XyZ--", false, std::nullopt, "", ""},
      {"empty body", "", false, std::nullopt, "", "multipart: NextPart: EOF"},
      {"no closing boundary", part(fileDisp, "abc"), false, std::nullopt, "", "unexpected EOF"},
      {"cut in the content", part(fileDisp, "abc"), true, std::nullopt, "",
       "http: request body too large"},
      {"cut before a part", "pre", true, std::nullopt, "",
       "multipart: NextPart: http: request body too large"},
      {"cut in the headers", "--XyZ\r\nContent-Dispo", true, std::nullopt, "",
       "http: request body too large"},
      {"malformed header line", "--XyZ\r\nno colon here\r\n\r\nx\r\n--XyZ--", false, std::nullopt,
       "", "malformed MIME header line: no colon here"},
      {"junk after a boundary", part(fileDisp, "a") + "--XyZ junk\r\n", false, std::nullopt, "",
       "multipart: expecting a new Part; got line \"--XyZ junk\\r\\n\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto form = parseMultipartForm(c.body, B, c.truncated);
    // An expected error ends the row here, because there is no form to look into.
    if (!c.error.empty()) {
      ASSERT_FALSE(form);
      EXPECT_EQ(form.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(form) << form.error().message;
    const FormFile* file = form->firstFile("file");
    // A body can be valid and still have no file under "file": a plain field, an empty filename,
    // another field name or another disposition all lead to a null pointer, not to an error.
    if (!c.filename) {
      EXPECT_EQ(file, nullptr);
      continue;
    }
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->filename, *c.filename);
    EXPECT_EQ(file->content, c.content);
  }
}

TEST(MediaType, BackslashEscapesUnlessTheValueOnlyReadsWithoutEscapes) {
  const std::pair<const char*, const char*> cases[] = {
      {"form-data; filename=\"a\\\"b\"", "a\"b"},
      {"form-data; filename=\"C:\\a\\b.gliffy\"", "C:\\a\\b.gliffy"},
      {"form-data; filename=\"a\\\"; name=\"file\"", "a\\"},
      {"form-data; filename=\"a\\\\\"", "a\\"},
  };
  for (const auto& [value, filename] : cases) {
    auto m = parseMediaType(value);
    ASSERT_TRUE(m) << value;
    ASSERT_NE(m->param("filename"), nullptr) << value;
    EXPECT_EQ(*m->param("filename"), filename) << value;
  }
  // Neither reading parses: the error is that of the escaping one.
  auto broken = parseMediaType("form-data; filename=\"a\\\"b");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, "mime: invalid media parameter");
}

// Hundreds of thousands of parameters: a scan per parameter would take far
// longer than the test's time-out (64,000 took 12.7 s that way).
TEST(MediaType, ManyParametersAndContinuationsParseInLittleTime) {
  constexpr int kCount = 300000;
  // Three shapes that would each invite a scan per parameter: distinct names, one name in 300,000
  // pieces, and 300,000 names of two pieces each.
  std::string plain = "form-data", pieces = "form-data", bases = "form-data";
  for (int i = 0; i < kCount; ++i) {
    const std::string n = std::to_string(i);
    plain += "; p" + n + "=v" + n;
    // Even pieces are "a" and odd ones "b", so the joined value has to begin with "abab" if the
    // pieces are put together in numeric order.
    pieces += "; filename*" + n + "=" + (i % 2 ? "b" : "a");
    bases += "; b" + n + "*0=x; b" + n + "*1=y";
  }
  auto m = parseMediaType(plain);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->params.size(), static_cast<size_t>(kCount));
  EXPECT_EQ(m->params[kCount - 1], (std::pair<std::string, std::string>{"p299999", "v299999"}));

  auto joined = parseMediaType(pieces);
  ASSERT_TRUE(joined);
  ASSERT_NE(joined->param("filename"), nullptr);
  EXPECT_EQ(joined->param("filename")->size(), static_cast<size_t>(kCount));
  EXPECT_TRUE(joined->param("filename")->starts_with("abab"));

  auto many = parseMediaType(bases);
  ASSERT_TRUE(many);
  ASSERT_EQ(many->params.size(), static_cast<size_t>(kCount));
  // Joined parameters keep the order in which their names first appeared, so index 12 is b12, made
  // of "x" and "y".
  EXPECT_EQ(many->params[12], (std::pair<std::string, std::string>{"b12", "xy"}));

  // The repeat comes after all the distinct names, so it must be found against the very first one,
  // and still quickly.
  auto repeated = parseMediaType(plain + "; p0=again");
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error().message, "mime: duplicate parameter name");
}

TEST(MultipartForm, PlainFieldsAreValues) {
  // Without a filename the part goes to `values` and leaves `files` empty.
  const std::string body = part("form-data; name=\"note\"", "hello") + "--XyZ--";
  auto form = parseMultipartForm(body, B);
  ASSERT_TRUE(form);
  ASSERT_EQ(form->values.size(), 1u);
  EXPECT_EQ(form->values[0].field, "note");
  EXPECT_EQ(form->values[0].value, "hello");
  EXPECT_TRUE(form->files.empty());
}

TEST(MultipartForm, EmptyBoundaryIsRefused) {
  auto form = parseMultipartForm("----\r\n", "");
  ASSERT_FALSE(form);
  EXPECT_EQ(form.error().message, "multipart: boundary is empty");
}

// A trailing slash is dropped before the last element is taken, so "dir/" gives "dir", while a
// lone "/" stays as it is.
TEST(BaseName, KeepsTheLastSlashSeparatedElement) {
  EXPECT_EQ(baseName("a/b/c.gliffy"), "c.gliffy");
  EXPECT_EQ(baseName("dir/"), "dir");
  EXPECT_EQ(baseName("/"), "/");
  EXPECT_EQ(baseName("flow.gliffy"), "flow.gliffy");
}

}  // namespace
}  // namespace wendlow::server
