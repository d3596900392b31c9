// The label rewrite run when a text is decoded, against a plain reading of
// it: the alignment from the first match of the alignment pattern with its
// groups, every lone alignment style replaced, a line height added to each
// styled span that has none, then "<p " "<p>" "</p>" made div tags, each in
// its own pass.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fail.h"
#include "wendlow/models/gliffy_text.h"
#include "wendlow/models/record_arena.h"

#include <re2/re2.h>

namespace {

// The four label patterns the rewrite's scanners stand for, in Latin-1 mode
// so that stray bytes cannot stop a match.
RE2::Options latin1() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  return options;
}
const RE2 spanPattern(R"re(<span style="(.*?)">)re", latin1());
const RE2 textAlign(R"re(.*(text-align: ?(left|center|right);).*)re", latin1());
const RE2 textAlignToDraw(R"re(style="text-align:\s?(left|center|right);")re", latin1());
const RE2 lineHeight(R"re(.*(line-height: .*px;).*)re", latin1());

using wendlow::fuzz::failWith;

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  size_t last = 0;
  for (size_t at; (at = text.find(from, last)) != std::string::npos; last = at + from.size()) {
    out.append(text, last, at - last);
    out += to;
  }
  out.append(text, last);
  text = std::move(out);
}

bool startsWithSpanIgnoringCase(std::string_view text) {
  if (text.size() < 5) return false;
  std::string head(text.substr(0, 5));
  for (char& c : head)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return head == "<span";
}

struct Rewritten {
  std::string html;
  std::string halign;
};

Rewritten plainRewrite(std::string html) {
  Rewritten out;
  std::string declaration, word;
  if (RE2::PartialMatch(html, textAlign, &declaration, &word)) out.halign = word;
  RE2::GlobalReplace(&html, textAlignToDraw, R"(align="\1")");

  const std::string_view text(html);
  std::string built;
  size_t last = 0;
  re2::StringPiece groups[2];
  while (last < text.size() &&
         spanPattern.Match(text, last, text.size(), RE2::UNANCHORED, groups, 2)) {
    const size_t matchEnd = static_cast<size_t>(groups[0].data() - text.data()) + groups[0].size();
    const size_t styleEnd = static_cast<size_t>(groups[1].data() - text.data()) + groups[1].size();
    built.append(text.substr(last, styleEnd - last));
    if (!groups[1].empty() && !RE2::PartialMatch(groups[1], lineHeight))
      built += startsWithSpanIgnoringCase(text.substr(matchEnd)) ? " line-height: 0;"
                                                                 : " line-height: normal;";
    built.append(text.substr(styleEnd, matchEnd - styleEnd));
    last = matchEnd;
  }
  built.append(text.substr(last));
  replaceAll(built, "<p ", "<div ");
  replaceAll(built, "<p>", "<div>");
  replaceAll(built, "</p>", "</div>");
  out.html = std::move(built);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string html(reinterpret_cast<const char*>(data), size);
  // The rewritten texts go with this run instead of piling up on the thread.
  const wendlow::RecordArena::Scope scope;
  wendlow::GliffyText text;
  text.HTML = html;
  text.postDeserialize();
  const Rewritten expected = plainRewrite(html);
  if (text.Halign != expected.halign) failWith("alignment differs from the plain reading", html);
  if (text.HTML != expected.html) failWith("HTML differs from the plain reading", html);
  return 0;
}
