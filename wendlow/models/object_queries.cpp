/*
 * Classifies a diagram object and finds the text, link or colour that belongs to it, from its uid,
 * its graphic and its children. Questions put through UID.is run their lambda once and keep the
 * answer until the uid is set again, so such a lambda may depend on the uid text alone. Type tests
 * go through GetType, which accepts a missing graphic. The searches for text and links walk down
 * the children in order, so reordering them can change the result, and the text search also moves
 * the object it finds.
 */
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "wendlow/models/gliffy_object.h"
#include "wendlow/models/shape_sets.h"
#include "wendlow/models/text_search.h"

namespace wendlow {

namespace {

bool typeIs(const Graphic* graphic, std::string_view type) { return GetType(graphic) == type; }

bool contains(std::string_view text, std::string_view part) { return containsText(text, part); }

// A signed hexadecimal integer: optional '+' or '-', then hex digits only.
bool parseSignedHex(std::string_view text, int64_t& value) {
  // from_chars accepts a leading '-' but not a '+', so the plus is removed here.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // from_chars would take a second sign.
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
  // Requiring ptr to reach the end rejects trailing characters: "12G4" stops at the G and fails.
  return ec == std::errc() && ptr == end;
}

}  // namespace

std::string_view GetType(const Graphic* graphic) {
  // The misspelling is the format's own word for "no type".
  if (graphic == nullptr || graphic->Type.empty()) return "Unwknown";
  return graphic->Type;
}

bool GliffyObject::isGroup() const {
  if (Children.empty()) return false;
  // A uid settles the question even when the answer is no; the first child is looked at only when
  // there is no uid.
  if (!UID.empty()) {
    return UID.is(UIDKind::GroupShape, [](std::string_view uid) {
      return groupShapes.contains(uid) || uid.starts_with("com.gliffy.shape.table");
    });
  }
  // Asked afresh each time: sorting the children can bring a text to the front.
  return !Children.front()->isText();
}

bool GliffyObject::isLine() const { return typeIs(graphic.get(), "Line"); }
bool GliffyObject::isText() const { return typeIs(graphic.get(), "Text"); }
bool GliffyObject::isLink() const { return typeIs(graphic.get(), "Link"); }
bool GliffyObject::isUml() const {
  return UID.is(UIDKind::Uml,
                [](std::string_view uid) { return uid.starts_with("com.gliffy.shape.uml.uml"); });
}
bool GliffyObject::isSwimlane() const {
  return UID.is(UIDKind::Swimlane,
                [](std::string_view uid) { return contains(uid, "com.gliffy.shape.swimlanes"); });
}
bool GliffyObject::isSelection() const {
  return UID.is(UIDKind::Selection,
                [](std::string_view uid) { return contains(uid, "default.selection"); });
}
bool GliffyObject::isMindmap() const {
  return UID.is(UIDKind::Mindmap, [](std::string_view uid) { return mindmapShapes.contains(uid); });
}
bool GliffyObject::isVennCircle() const { return UID.starts_with("com.gliffy.shape.venn"); }
bool GliffyObject::isDeeplyNestedLink() const {
  return UID.is(UIDKind::DeeplyNestedLink,
                [](std::string_view uid) { return deeplyNestedLinks.contains(uid); });
}

bool GliffyObject::IsSubRoutine() const {
  return std::string_view(UID) == "com.gliffy.shape.flowchart.flowchart_v1.default.subroutine";
}

// A missing graphic gives false here, although GetType returns the same word for both cases.
bool GliffyObject::IsUnrecognizedGraphicType() const { return graphic && graphic->Type.empty(); }

bool GliffyObject::GradientIgnored() const {
  return UID.starts_with("com.gliffy.shape.venn.outline") ||
         UID.starts_with("com.gliffy.shape.venn.flat");
}

bool GliffyObject::IsUseFillColorForStroke() const {
  std::string_view key = UID;
  // An object without a uid is looked up by its shape's TID instead.
  if (key.empty() && graphic && graphic->Shape()) key = graphic->Shape()->TID;
  return fillColorIsStroke.contains(key);
}

bool GliffyObject::ContainsTextBracket() const {
  return contains(UID, "com.gliffy.shape.uml.uml_v2.activity.frame");
}

bool GliffyObject::ForceConstraints() const {
  return UID.is(UIDKind::ForceConstraints,
                [](std::string_view uid) { return forceConstraintsShapes.contains(uid); });
}

bool GliffyObject::isChevron() const {
  return UID.is(UIDKind::Chevron, [](std::string_view uid) { return contains(uid, "chevron"); });
}

Graphic* GliffyObject::firstChildGraphic() const {
  if (Children.empty()) return nullptr;
  return Children.front()->graphic.get();
}

Graphic* GliffyObject::GraphicOrChildGraphic() const {
  if (graphic) return graphic.get();
  const bool drawsChild = isUml() || UID.is(UIDKind::GraphicLess, [](std::string_view uid) {
    return graphicalessShapes.contains(uid);
  });
  if (drawsChild) return firstChildGraphic();
  return nullptr;
}

GliffyObject* GliffyObject::TextObject() { return textObjectWithOffset(0, 0); }

// The offset goes to a matching child, not to this object. With a child at (10, 20) holding a text
// at (1, 2), the recursion passes (10, 20) and the text ends at (11, 22).
GliffyObject* GliffyObject::textObjectWithOffset(double x, double y) {
  if (isText()) return this;
  for (auto& child : Children) {
    // A child can match through its own first child's graphic; the child itself is then moved and
    // returned, not the text below it.
    if (typeIs(child->GraphicOrChildGraphic(), "Text")) {
      // Only the enclosing child's offset is added, and again on every call.
      child->X += x;
      child->Y += y;
      return child.get();
    }
    if (GliffyObject* found = child->textObjectWithOffset(child->X, child->Y)) return found;
  }
  return nullptr;
}

std::string GliffyObject::AdjustedLink() const {
  if (Children.empty()) return {};
  if (isDeeplyNestedLink()) {
    std::string out;
    collectDeepLink(out);
    return out;
  }
  for (const auto& child : Children) {
    // isLink() is false for a null graphic, so the graphic can be dereferenced after it.
    if (child->isLink() && child->graphic->Link()) return child->graphic->Link()->Href.str();
  }
  return {};
}

void GliffyObject::collectDeepLink(std::string& out) const {
  for (const auto& child : Children) {
    if (child->isLink() && child->graphic->Link()) {
      out += child->graphic->Link()->Href;
      // This ends only the current list of children; the caller goes on with its next child, so
      // links "a" and "b" in two branches give "ab".
      return;
    }
    if (child->hasChildren()) child->collectDeepLink(out);
  }
}

std::string GliffyObject::GradientColor() const {
  static constexpr std::string_view kWhite = "#FFFFFF";
  if (!graphic || !graphic->Shape() || UID.empty() || UID.starts_with("com.gliffy.shape.radial"))
    return std::string(kWhite);
  std::string_view fill = graphic->Shape()->FillColor;
  // Only '#' followed by six characters is read as a colour; other fills give white.
  if (fill.size() != 7 || fill.front() != '#') return std::string(kWhite);
  int64_t n = 0;
  if (!parseSignedHex(fill.substr(1), n)) return std::string(kWhite);

  // Lighten each channel by 0xAA, stopping at full.
  const int64_t red = std::min<int64_t>(0xFF0000, 0xAA0000 + (n & 0xFF0000));
  const int64_t green = std::min<int64_t>(0x00FF00, 0x00AA00 + (n & 0x00FF00));
  const int64_t blue = std::min<int64_t>(0x0000FF, 0x0000AA + (n & 0x0000FF));
  // Each capped channel stays within its own bits, so the sum carries nothing across. For
  // "#336699", 33 becomes DD while 66 and 99 pass FF and are capped, giving "#DDFFFF".
  const auto value = static_cast<uint32_t>((red + green + blue) & 0xFFFFFF);

  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(7, '0');
  out[0] = '#';
  // Digits are written from the right: i = 0 puts the lowest four bits in out[6], and i = 5 fills
  // out[1], after the '#'.
  for (int i = 0; i < 6; ++i) out[6 - i] = kDigits[(value >> (4 * i)) & 0xF];
  return out;
}

std::string GliffyObject::UMLSequenceCombinedFragmentText() const {
  const std::string_view uid = UID;
  if (uid == "com.gliffy.shape.uml.uml_v2.sequence.interaction_use") return "ref";
  if (uid == "com.gliffy.shape.uml.uml_v2.sequence.alt_combined_fragment") return "alt";
  if (uid == "com.gliffy.shape.uml.uml_v2.sequence.opt_combined_fragment") return "opt";
  if (uid == "com.gliffy.shape.uml.uml_v2.sequence.loop_combined_fragment") return "loop";
  return {};
}

}  // namespace wendlow
