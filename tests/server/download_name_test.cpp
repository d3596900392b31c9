#include "cmd/server/download_name.h"

#include <gtest/gtest.h>

#include "cmd/server/handlers.h"

namespace wendlow::server {
namespace {

TEST(DownloadDisposition, AsciiNameAloneAndEncodedNameWhenAsciiCannotCarryIt) {
  const std::pair<const char*, const char*> cases[] = {
      // Plain ASCII names keep the single parameter.
      {"flow.gliffy", "attachment; filename=\"flow.drawio\""},
      {"my diagram (v2).gliffy", "attachment; filename=\"my diagram (v2).drawio\""},
      {"", "attachment; filename=\"diagram.drawio\""},
      {"\"\"", "attachment; filename=\".drawio\""},
      {"50%.gliffy", "attachment; filename=\"50%.drawio\""},
      // The last element of a Windows or Unix path.
      {"C:\\Users\\me\\flow.gliffy", "attachment; filename=\"flow.drawio\""},
      {"a/b\\c/d.gliffy", "attachment; filename=\"d.drawio\""},
      {"C:\\dir\\", "attachment; filename=\"diagram.drawio\""},
      // Control characters are removed; a name made only of them is empty.
      {"a\r\nb\tc\x7F\x01.gliffy", "attachment; filename=\"abc.drawio\""},
      {"\x01\x02", "attachment; filename=\"diagram.drawio\""},
      {"a\xC2\x85"
       "b.gliffy",
       "attachment; filename=\"ab.drawio\""},  // U+0085
      // Non-ASCII: "_" per character in the fallback, UTF-8 in filename*.
      {"\xC3\x9C"
       "ber \xE2\x82\xAC.gliffy",
       "attachment; filename=\"_ber _.drawio\"; filename*=UTF-8''%C3%9Cber%20%E2%82%AC.drawio"},
      {"\xF0\x9F\x98\x80.gliffy",
       "attachment; filename=\"_.drawio\"; filename*=UTF-8''%F0%9F%98%80.drawio"},
      // Bidirectional controls cannot turn "gpj.exe" into "exe.jpg" on screen.
      {"invoice\xE2\x80\xAEgpj.exe.gliffy", "attachment; filename=\"invoicegpj.exe.drawio\""},
      {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9x.gliffy",
       "attachment; filename=\"x.drawio\""},
      // Bytes that are not UTF-8 read as U+FFFD.
      {"a\xFF"
       "b.gliffy",
       "attachment; filename=\"a_b.drawio\"; filename*=UTF-8''a%EF%BF%BDb.drawio"},
      // Characters outside RFC 8187's attr-char are encoded.
      {"\xC3\xA9 '*;=,.gliffy",
       "attachment; filename=\"_ '*;=,.drawio\"; filename*=UTF-8''%C3%A9%20%27%2A%3B%3D%2C.drawio"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(downloadDisposition(in), out) << in;
}

TEST(DownloadDisposition, UploadEndingInABackslashIsStillAFile) {
  Request request;
  request.method = "POST";
  request.path = "/convert";
  request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=XyZ");
  request.body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"C:\\dir\\\"\r\n\r\n"
      "{\"stage\":{}}\r\n--XyZ--\r\n";
  Response r = uploadConvertHandler(request);
  EXPECT_EQ(r.status, 200) << r.body;
  const std::string* disposition = r.findHeader("Content-Disposition");
  ASSERT_NE(disposition, nullptr);
  EXPECT_EQ(*disposition, "attachment; filename=\"diagram.drawio\"");
}

}  // namespace
}  // namespace wendlow::server
