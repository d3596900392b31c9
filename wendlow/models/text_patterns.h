#pragma once

#include <re2/re2.h>

namespace wendlow {

// The label patterns, compiled once at start-up and only read afterwards.
// They are built in Latin-1 mode so that `.` takes any byte but a line feed;
// every literal in them is ASCII, so on UTF-8 text they match exactly as a
// UTF-8 engine would, and stray bytes cannot stop a match.

// "<span style="(.*?)">": a span opening with a style attribute first; group 1
// is the style value (and any attributes after it).
extern const RE2 spanPattern;
// A line holding a text alignment declaration; group 2 is the word.
extern const RE2 textAlign;
// A style attribute that is exactly one alignment declaration; group 1 is the word.
extern const RE2 textAlignToDraw;
// A line height given in pixels.
extern const RE2 lineHeight;

}  // namespace wendlow
