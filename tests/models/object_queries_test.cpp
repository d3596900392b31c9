/*
 * Checks the questions a GliffyObject answers about itself: its graphic type, what its uid makes
 * it, and which text, link or colour it shows. Each test builds a small object tree with the
 * helpers below, asks the object, and compares the reply with a literal. Many replies depend on
 * the uid alone, others also on the children, so tests change one of them after asking and ask
 * again to catch a stale reply. Order matters in the TextObject tests too, because that call can
 * move the text it finds.
 */
#include "wendlow/models/gliffy_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

namespace wendlow {
namespace {

// An object with the given uid and, unless `type` is null, a graphic of that type.
std::unique_ptr<GliffyObject> make(std::string uid, const char* type = nullptr, double x = 0,
                                   double y = 0) {
  // Ownership passes to the caller. Tests keep the root in a local variable and hand children on
  // to `add`, so a whole tree is freed with its root.
  auto obj = std::make_unique<GliffyObject>();
  obj->UID = std::move(uid);
  obj->X = x;
  obj->Y = y;
  // Tests the pointer and not the text, so "" still gives the object a graphic, one with an empty
  // type. Several tests rely on the difference between that and no graphic at all.
  if (type) {
    obj->graphic = std::make_unique<Graphic>();
    obj->graphic->Type = type;
  }
  return obj;
}

// Gives the child to the parent and returns a plain pointer for later checks. The pointer stays
// good when more children are added, because the list holds owning pointers and the objects
// themselves do not move. It must not be used after the parent is gone.
GliffyObject* add(GliffyObject& parent, std::unique_ptr<GliffyObject> child) {
  parent.Children.push_back(std::move(child));
  return parent.Children.back().get();
}

// A "Link" object with a payload. The payload has to be put in before `Link()` is dereferenced;
// `make("", "Link")` alone gives a link without one, which AdjustedLink treats differently.
std::unique_ptr<GliffyObject> link(std::string href) {
  auto obj = make("", "Link");
  obj->graphic->Put(std::make_unique<GliffyLink>());
  obj->graphic->Link()->Href = std::move(href);
  return obj;
}

// A "Shape" object whose payload carries the fill colour, the input that GradientColor lightens.
// As in `link`, the payload goes in before it is reached through the graphic.
std::unique_ptr<GliffyObject> shapeWithFill(std::string uid, std::string fill) {
  auto obj = make(std::move(uid), "Shape");
  obj->graphic->Put(std::make_unique<GliffyShape>());
  obj->graphic->Shape()->FillColor = std::move(fill);
  return obj;
}

// The spelling "Unwknown" is the value callers get and has to match letter for letter. A null
// graphic and an empty type both give it, while a type that is merely unfamiliar, such as
// "Hologram", comes back unchanged.
TEST(GetType, FallsBackToUnwknown) {
  Graphic empty;
  Graphic shape;
  shape.Type = "Shape";
  Graphic odd;
  odd.Type = "Hologram";
  EXPECT_EQ(GetType(nullptr), "Unwknown");
  EXPECT_EQ(GetType(&empty), "Unwknown");
  EXPECT_EQ(GetType(&shape), "Shape");
  EXPECT_EQ(GetType(&odd), "Hologram");

  // Having no graphic does not count as an unrecognized type; having a graphic with an empty type
  // does.
  EXPECT_FALSE(make("")->IsUnrecognizedGraphicType());
  EXPECT_TRUE(make("", "")->IsUnrecognizedGraphicType());
  EXPECT_FALSE(make("", "Shape")->IsUnrecognizedGraphicType());
}

TEST(GraphicTypePredicates, CompareTheTypeExactly) {
  struct Case {
    const char* type;
    bool line, text, link;
  };
  // "text" and "Text " show that letter case and trailing space both matter. The null row has no
  // graphic at all, and the predicates must answer false for it.
  const Case cases[] = {
      {"Line", true, false, false},   {"Text", false, true, false},   {"Link", false, false, true},
      {"text", false, false, false},  {"Text ", false, false, false}, {"", false, false, false},
      {nullptr, false, false, false},
  };
  for (const auto& c : cases) {
    auto obj = make("", c.type);
    // Building a std::string from a null pointer is undefined, so the row without a graphic gets a
    // label of its own.
    const std::string label = c.type ? c.type : "(no graphic)";
    EXPECT_EQ(obj->isLine(), c.line) << label;
    EXPECT_EQ(obj->isText(), c.text) << label;
    EXPECT_EQ(obj->isLink(), c.link) << label;
  }
}

TEST(UidPredicates, TestPrefixesSubstringsAndMembers) {
  // One bit for each predicate, so that a single comparison checks both the predicates that must
  // hold and those that must not. Each value has to stay a distinct power of two.
  enum : unsigned {
    Uml = 1,
    Swimlane = 2,
    Selection = 4,
    Mindmap = 8,
    Venn = 16,
    DeepLink = 32,
    SubRoutine = 64,
    NoGradient = 128,
    Bracket = 256,
    Force = 512,
  };
  struct Case {
    const char* uid;
    unsigned expected;
  };
  // Rows that differ by a leading "x." or "my.", or a trailing "2", tell prefix, substring and
  // whole-uid tests apart. For example, the activity frame gives Uml | Bracket = 1 + 256 = 257,
  // but with "my." in front only Bracket = 256 is left: the Uml test wants its text at the start,
  // the bracket test finds it anywhere.
  const Case cases[] = {
      {"", 0},
      {"com.gliffy.shape.uml.uml_v2.class.class", Uml},
      {"x.com.gliffy.shape.uml.uml_v2.class.class", 0},
      {"com.gliffy.shape.uml.uml", Uml},
      {"com.gliffy.shape.swimlanes.swimlanes_v1.default.horizontal_1_lane", Swimlane},
      {"x.com.gliffy.shape.swimlanes", Swimlane},
      {"com.gliffy.shape.basic.basic_v1.default.selection", Selection},
      {"com.gliffy.shape.mindmap.mindmap_v1.default.subtopic", Mindmap},
      {"com.gliffy.shape.mindmap.mindmap_v1.default.subtopic2", 0},
      {"com.gliffy.shape.venn.outline.venn_v1.default.circle", Venn | NoGradient},
      {"com.gliffy.shape.venn.flat.venn_v1.default.circle", Venn | NoGradient},
      {"com.gliffy.shape.venn.solid.venn_v1.default.circle", Venn},
      {"x.com.gliffy.shape.venn.outline", 0},
      {"com.gliffy.shape.basic.basic_v1.default.chevron_box_left", DeepLink},
      {"com.gliffy.shape.flowchart.flowchart_v1.default.subroutine", SubRoutine},
      {"com.gliffy.shape.flowchart.flowchart_v1.default.subroutine2", 0},
      {"com.gliffy.shape.uml.uml_v2.activity.frame", Uml | Bracket},
      {"my.com.gliffy.shape.uml.uml_v2.activity.frame.v2", Bracket},
      {"com.gliffy.shape.uml.uml_v2.class.association", Uml | Force},
      {"com.gliffy.shape.uml.uml_v1.default.association", Uml},
  };
  for (const auto& c : cases) {
    auto obj = make(c.uid);
    unsigned got = 0;
    if (obj->isUml()) got |= Uml;
    if (obj->isSwimlane()) got |= Swimlane;
    if (obj->isSelection()) got |= Selection;
    if (obj->isMindmap()) got |= Mindmap;
    if (obj->isVennCircle()) got |= Venn;
    if (obj->isDeeplyNestedLink()) got |= DeepLink;
    if (obj->IsSubRoutine()) got |= SubRoutine;
    if (obj->GradientIgnored()) got |= NoGradient;
    if (obj->ContainsTextBracket()) got |= Bracket;
    if (obj->ForceConstraints()) got |= Force;
    // A failure prints two bit sets; the bits in which they differ name the predicates that went
    // wrong.
    EXPECT_EQ(got, c.expected) << '"' << c.uid << '"';
  }
}

// Three rules meet here. A table prefix needs a child, the basic group shape is a group even when
// its first child is a text, and an object without a uid is a group when it has a first child that
// is not a text.
TEST(IsGroup, DependsOnUidAndFirstChild) {
  struct Case {
    const char* name;
    const char* uid;
    const char* firstChildType;  // "-" for no children, nullptr for a child without graphic
    bool group;
  };
  const Case cases[] = {
      {"table prefix with a child", "com.gliffy.shape.table.table_v2.default", "Shape", true},
      {"table prefix without children", "com.gliffy.shape.table.table_v2.default", "-", false},
      {"group shape with a text child", "com.gliffy.shape.basic.basic_v1.default.group", "Text",
       true},
      {"other shape with a child", "com.gliffy.shape.basic.basic_v1.default.rectangle", "Shape",
       false},
      {"no uid, text first", "", "Text", false},
      {"no uid, shape first", "", "Shape", true},
      {"no uid, first child without graphic", "", nullptr, true},
      {"no uid, no children", "", "-", false},
  };
  for (const auto& c : cases) {
    auto obj = make(c.uid);
    // The null test has to come first: it stands for a child without a graphic, and a std::string
    // must not be built from it. Only "-" leaves the object childless.
    if (!c.firstChildType || std::string(c.firstChildType) != "-")
      add(*obj, make("", c.firstChildType));
    EXPECT_EQ(obj->isGroup(), c.group) << c.name;
  }
}

// With an empty uid the reply rests on the children, so it may not be kept from one call to the
// next. Swapping the Shape and the Text turns true into false without touching the uid.
TEST(IsGroup, LooksAtTheCurrentFirstChild) {
  auto obj = make("");
  add(*obj, make("", "Shape"));
  add(*obj, make("", "Text"));
  EXPECT_TRUE(obj->isGroup());
  std::swap(obj->Children[0], obj->Children[1]);
  EXPECT_FALSE(obj->isGroup());
}

// Every answer an object gives from its uid, one bit each, asked twice so
// that the second round reads what the first one kept.
unsigned uidAnswers(const GliffyObject& obj) {
  unsigned bits = 0;
  for (int round = 0; round < 2; ++round) {
    const bool answers[] = {
        obj.isGroup(),          obj.isUml(),     obj.isSwimlane(),
        obj.isSelection(),      obj.isMindmap(), obj.isDeeplyNestedLink(),
        obj.ForceConstraints(), obj.isChevron(), obj.GraphicOrChildGraphic() != nullptr,
    };
    unsigned got = 0;
    // Answer i goes to bit i, so isGroup is bit 0 and isUml bit 1. Reordering the list is harmless
    // as long as results are only compared with each other.
    for (size_t i = 0; i < std::size(answers); ++i) got |= unsigned{answers[i]} << i;
    // Made anew in each round because adjustGeo changes its argument. Carrying it over would let
    // the first round's adjustment show up in the second.
    Bounds geo{0, 0, 100, 100};
    obj.adjustGeo(geo);
    // The list above fills bits 0 to 8, so a changed height takes the next one, bit 9 (512). 100
    // is the starting height, which makes any other value a sign that the uid caused an
    // adjustment.
    if (geo.Height != 100) got |= 1u << std::size(answers);
    // The first round has nothing to compare with, so it passes whatever it finds; the second must
    // repeat its bits exactly.
    EXPECT_TRUE(round == 0 || got == bits) << obj.UID << ": a kept answer differs";
    bits = got;
  }
  return bits;
}

// An object that has its answers and then gets another uid answers as an
// object made with that uid, whichever way the uid is set.
TEST(UidAnswers, FollowTheUidWhenItIsSetAgain) {
  // Static storage lets the lambdas below name these arrays without capturing them, and keeps the
  // text alive for a uid that may go on referring to it.
  static constexpr char kFirst[] = "com.gliffy.shape.uml.uml_v2.class.class";
  static constexpr char kSwimlane[] =
      "com.gliffy.shape.swimlanes.swimlanes_v1.default.horizontal_1_lane";
  static constexpr char kPaperTape[] = "com.gliffy.shape.flowchart.flowchart_v1.default.paper_tape";
  static constexpr char kChevron[] = "com.gliffy.shape.basic.basic_v1.default.chevron_box_left";
  struct Case {
    const char* name;
    std::string_view text;  // the uid afterwards
    // A plain function pointer, so the lambdas in the table may not capture; whatever they need
    // comes through the parameters or from statics.
    void (*set)(ObjectUID& uid, std::string_view text);
  };
  // One row for each way of setting a uid, since each could forget to drop the kept answers. The
  // literal row names the array instead of its parameter so that the assignment sees a char array
  // and not a string_view.
  const Case cases[] = {
      {"literal", kSwimlane, [](ObjectUID& uid, std::string_view) { uid = kSwimlane; }},
      {"text", kPaperTape, [](ObjectUID& uid, std::string_view t) { uid = t; }},
      {"string", kChevron, [](ObjectUID& uid, std::string_view t) { uid = std::string(t); }},
      {"assign", kSwimlane, [](ObjectUID& uid, std::string_view t) { uid.assign(t); }},
      {"record text", kPaperTape,
       [](ObjectUID& uid, std::string_view t) { uid = RecordText::Outliving(t); }},
      {"another uid", kChevron,
       [](ObjectUID& uid, std::string_view t) {
         // Asked before the assignment, so the uid copied from already holds answers. It has no
         // children and is gone when the lambda returns, so the target must neither take over a
         // reply that depends on children nor rely on this object.
         GliffyObject other;
         other.UID = t;
         uidAnswers(other);
         uid = other.UID;
       }},
      {"prepared bytes", kSwimlane,
       [](ObjectUID& uid, std::string_view t) {
         // The bytes arrive after `prepare` has returned, so answers worked out inside that call
         // would be based on the wrong text. They have to be found later, when next asked for.
         std::copy(t.begin(), t.end(), uid.prepare(t.size()));
       }},
      {"short text", "group", [](ObjectUID& uid, std::string_view t) { uid = t; }},
      {"cleared", "", [](ObjectUID& uid, std::string_view) { uid.clear(); }},
  };
  // The Shape child makes the replies that look at children matter: with the uid cleared, for
  // instance, the object becomes a group.
  auto withChild = [](std::string_view uid) {
    auto obj = make(std::string(uid));
    add(*obj, make("", "Shape"));
    return obj;
  };
  const unsigned first = uidAnswers(*withChild(kFirst));
  for (const auto& c : cases) {
    auto obj = withChild(kFirst);
    // Besides checking the starting point, this makes the object hold its answers before the uid
    // changes. Without it there would be nothing stale to catch.
    EXPECT_EQ(uidAnswers(*obj), first) << c.name;
    c.set(obj->UID, c.text);
    // Stops the test when the uid itself is wrong, since the comparisons of answers below would
    // then mean nothing.
    ASSERT_EQ(obj->UID.view(), c.text) << c.name;
    const unsigned expected = uidAnswers(*withChild(c.text));
    // If the new uid gave the same bits as the first one, stale answers would pass unnoticed, so
    // every row has to change at least one bit.
    EXPECT_NE(expected, first) << c.name << ": the case shows nothing";
    EXPECT_EQ(uidAnswers(*obj), expected) << c.name;
  }
}

// A copy of an object keeps its answers with its uid; setting the copy's
// uid leaves the original's answers alone.
TEST(UidAnswers, CopiesKeepTheirOwn) {
  auto original = make("com.gliffy.shape.basic.basic_v1.default.group");
  add(*original, make("", "Text"));
  // Must come before the copy below, so that the uid being copied already has its answers.
  ASSERT_TRUE(original->isGroup());
  GliffyObject copy;
  copy.UID = original->UID;
  // The group uid still needs a child to be a group; one without a graphic is enough.
  copy.Children.push_back(std::make_unique<GliffyObject>());
  EXPECT_TRUE(copy.isGroup());
  copy.UID = "com.gliffy.shape.basic.basic_v1.default.rectangle";
  EXPECT_FALSE(copy.isGroup());
  EXPECT_TRUE(original->isGroup());
}

TEST(GraphicOrChildGraphic, BorrowsTheFirstChildsOnlyForUmlAndGraphicless) {
  // An object's own graphic wins, even for a UML uid with a child to borrow from.
  auto own = make("com.gliffy.shape.uml.uml_v2.class.class", "Shape");
  add(*own, make("", "Text"));
  EXPECT_EQ(own->GraphicOrChildGraphic(), own->graphic.get());

  auto uml = make("com.gliffy.shape.uml.uml_v2.class.class");
  // Asked once while childless and again after children are added, so the empty reply must not
  // stick.
  EXPECT_EQ(uml->GraphicOrChildGraphic(), nullptr);
  GliffyObject* first = add(*uml, make("", "Shape"));
  add(*uml, make("", "Text"));
  EXPECT_EQ(uml->GraphicOrChildGraphic(), first->graphic.get());

  auto graphicless = make("com.gliffy.shape.sitemap.sitemap_v2.page");
  first = add(*graphicless, make("", "Shape"));
  EXPECT_EQ(graphicless->GraphicOrChildGraphic(), first->graphic.get());

  auto plain = make("com.gliffy.shape.basic.basic_v1.default.rectangle");
  add(*plain, make("", "Shape"));
  EXPECT_EQ(plain->GraphicOrChildGraphic(), nullptr);

  // A first child without a graphic gives nothing, even when a later one has one.
  auto firstBare = make("com.gliffy.shape.uml.uml_v2.class.class");
  add(*firstBare, make(""));
  add(*firstBare, make("", "Shape"));
  EXPECT_EQ(firstBare->firstChildGraphic(), nullptr);
  EXPECT_EQ(firstBare->GraphicOrChildGraphic(), nullptr);
}

// A text object is its own answer, and a text that is a direct child is returned where it stands.
// Asking twice shows that repeated calls do not shift it.
TEST(TextObject, FindsDirectChildrenUnmoved) {
  auto text = make("", "Text", 3, 4);
  EXPECT_EQ(text->TextObject(), text.get());
  EXPECT_EQ(text->X, 3);

  auto shape = make("", "Shape");
  add(*shape, make("", "Shape", 1, 1));
  GliffyObject* label = add(*shape, make("", "Text", 7, 8));
  EXPECT_EQ(shape->TextObject(), label);
  EXPECT_EQ(shape->TextObject(), label);
  EXPECT_EQ(label->X, 7);
  EXPECT_EQ(label->Y, 8);

  auto bare = make("", "Shape");
  add(*bare, make("", "Shape"));
  EXPECT_EQ(bare->TextObject(), nullptr);
  EXPECT_EQ(make("", "Shape")->TextObject(), nullptr);
}

TEST(TextObject, MovesADeeperTextByItsEnclosingObjectOnEveryCall) {
  auto shape = make("", "Shape");
  GliffyObject* inner = add(*shape, make("", "Shape", 10, 20));
  GliffyObject* label = add(*inner, make("", "Text", 1, 2));

  // The call adds the enclosing object's (10, 20) to the text's own position: (1, 2) becomes (11,
  // 22), and the second call makes it (21, 42). A caller that needs the position only once has to
  // call only once.
  EXPECT_EQ(shape->TextObject(), label);
  EXPECT_EQ(label->X, 11);
  EXPECT_EQ(label->Y, 22);
  EXPECT_EQ(shape->TextObject(), label);
  EXPECT_EQ(label->X, 21);
  EXPECT_EQ(label->Y, 42);
}

TEST(TextObject, AddsOnlyTheNearestEnclosingPosition) {
  auto shape = make("", "Shape");
  GliffyObject* outer = add(*shape, make("", "Shape", 100, 200));
  GliffyObject* inner = add(*outer, make("", "Shape", 3, 4));
  GliffyObject* label = add(*inner, make("", "Text", 1, 1));
  // From (1, 1) the text moves by the inner object's (3, 4) to (4, 5); the outer (100, 200) is
  // left out.
  EXPECT_EQ(shape->TextObject(), label);
  EXPECT_EQ(label->X, 4);
  EXPECT_EQ(label->Y, 5);
}

TEST(TextObject, AUmlChildShowingATextIsItselfTheAnswer) {
  auto shape = make("", "Shape");
  // It has no graphic of its own, so by the UML rule it borrows that of its first child, a Text.
  // The search therefore stops at this object, returning it instead of the child and leaving X at
  // 5.
  GliffyObject* uml = add(*shape, make("com.gliffy.shape.uml.uml_v2.class.class", nullptr, 5, 6));
  add(*uml, make("", "Text", 1, 1));
  EXPECT_EQ(shape->TextObject(), uml);
  EXPECT_EQ(uml->X, 5);
}

TEST(AdjustedLink, TakesTheFirstChildLinkWithPayload) {
  auto obj = make("com.gliffy.shape.basic.basic_v1.default.rectangle", "Shape");
  EXPECT_EQ(obj->AdjustedLink(), "");
  add(*obj, make("", "Link"));  // no Link payload
  add(*obj, link("https://b.example"));
  add(*obj, link("https://c.example"));
  EXPECT_EQ(obj->AdjustedLink(), "https://b.example");

  // Without the deep flag nested links are not searched.
  auto nested = make("com.gliffy.shape.basic.basic_v1.default.rectangle", "Shape");
  GliffyObject* child = add(*nested, make("", "Shape"));
  add(*child, link("https://deep.example"));
  EXPECT_EQ(nested->AdjustedLink(), "");
}

// For the chevron uids the search goes down into the children in order and joins the results with
// nothing in between. The branch yields its link first and the direct link follows, so the
// expected text is two addresses run together.
TEST(AdjustedLink, DeeplyNestedShapesJoinLinksFromEveryBranch) {
  auto chevron = make("com.gliffy.shape.basic.basic_v1.default.chevron_box_right", "Shape");
  GliffyObject* branch = add(*chevron, make("", "Shape"));
  GliffyObject* level2 = add(*branch, make("", "Shape"));
  add(*level2, link("https://deep.example/"));
  add(*level2, link("https://skipped.example/"));  // each level ends at its first link
  add(*chevron, link("https://second.example/"));
  add(*chevron, link("https://never.example/"));  // the walk ends at the first direct link
  EXPECT_EQ(chevron->AdjustedLink(), "https://deep.example/https://second.example/");

  // A link with a payload is taken as it is; its own children are not searched.
  auto outer = make("com.gliffy.shape.basic.basic_v1.default.chevron_box_left", "Shape");
  GliffyObject* withPayload = add(*outer, link("https://outer.example/"));
  add(*withPayload, link("https://inner.example/"));
  EXPECT_EQ(outer->AdjustedLink(), "https://outer.example/");

  // A "Link" child without payload is searched like any other child.
  auto bare = make("com.gliffy.shape.basic.basic_v1.default.chevron_tail_left", "Shape");
  GliffyObject* emptyLink = add(*bare, make("", "Link"));
  add(*emptyLink, link("x"));
  EXPECT_EQ(bare->AdjustedLink(), "x");
}

// The shape's tid is consulted only when the uid is empty. A uid outside the set gives false even
// though the tid beside it is a member.
TEST(IsUseFillColorForStroke, FallsBackToTheShapeTidOnlyWithoutUid) {
  const std::string member = "com.gliffy.stencil.rectangle.no_fill_line_bottom_2px_off";
  auto withTid = [&](std::string uid) {
    auto obj = shapeWithFill(std::move(uid), "#000000");
    obj->graphic->Shape()->TID = member;
    return obj;
  };
  EXPECT_TRUE(make(member)->IsUseFillColorForStroke());
  EXPECT_TRUE(withTid("")->IsUseFillColorForStroke());
  EXPECT_FALSE(
      withTid("com.gliffy.shape.basic.basic_v1.default.rectangle")->IsUseFillColorForStroke());
  EXPECT_FALSE(make("")->IsUseFillColorForStroke());
  // The object's own tid is not the key.
  auto ownTid = make("", "Shape");
  ownTid->TID = member;
  EXPECT_FALSE(ownTid->IsUseFillColorForStroke());
}

TEST(GradientColor, LightensEachChannel) {
  const std::string uid = "com.gliffy.shape.basic.basic_v1.default.rectangle";
  struct Case {
    const char* fill;
    const char* expected;
  };
  // Each channel gains AA and stops at FF: for "#336699", 33 + AA = DD, while 66 + AA and 99 + AA
  // both pass FF, giving "#DDFFFF". The digits are read as one signed number before being split,
  // so "#-10000" becomes FF, 00, 00 after masking and then "#FFAAAA". Text that cannot be read
  // gives white.
  const Case cases[] = {
      {"#000000", "#AAAAAA"},
      {"#336699", "#DDFFFF"},
      {"#123456", "#BCDEFF"},
      {"#FFFFFF", "#FFFFFF"},
      {"#00000a", "#AAAAB4"},
      {"#0A0B0c", "#B4B5B6"},
      {"#+00010", "#AAAABA"},
      // Negative values are masked in two's complement.
      {"#-00001", "#FFFFFF"},
      {"#-10000", "#FFAAAA"},
      // Not a seven-character "#" colour, or not signed hex digits.
      {"red", "#FFFFFF"},
      {"#00000", "#FFFFFF"},
      {"#0000000", "#FFFFFF"},
      {"000000", "#FFFFFF"},
      {"#12345g", "#FFFFFF"},
      {"#0x1234", "#FFFFFF"},
      {"# 12345", "#FFFFFF"},
      {"#+-1234", "#FFFFFF"},
      {"#--1234", "#FFFFFF"},
      {"#12-345", "#FFFFFF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shapeWithFill(uid, c.fill)->GradientColor(), c.expected) << c.fill;
}

// Black would become "#AAAAAA" if it were lightened, so a white result shows that the colour was
// never used. The last two white cases lack the shape payload and the graphic.
TEST(GradientColor, NeedsAUidOutsideRadialAndAShapePayload) {
  EXPECT_EQ(
      shapeWithFill("com.gliffy.shape.radial.radial_v1.default.circle", "#000000")->GradientColor(),
      "#FFFFFF");
  EXPECT_EQ(shapeWithFill("", "#000000")->GradientColor(), "#FFFFFF");
  EXPECT_EQ(make("com.gliffy.shape.basic.basic_v1.default.rectangle", "Shape")->GradientColor(),
            "#FFFFFF");
  EXPECT_EQ(make("com.gliffy.shape.basic.basic_v1.default.rectangle")->GradientColor(), "#FFFFFF");
  // "radial" only counts at the start.
  EXPECT_EQ(shapeWithFill("x.com.gliffy.shape.radial", "#000000")->GradientColor(), "#AAAAAA");
}

TEST(UMLSequenceCombinedFragmentText, NamesTheFourFragments) {
  // The whole uid has to match: a trailing "2" gives an empty text, as do an unlisted sequence
  // shape and an empty uid.
  const std::pair<const char*, const char*> cases[] = {
      {"com.gliffy.shape.uml.uml_v2.sequence.interaction_use", "ref"},
      {"com.gliffy.shape.uml.uml_v2.sequence.alt_combined_fragment", "alt"},
      {"com.gliffy.shape.uml.uml_v2.sequence.opt_combined_fragment", "opt"},
      {"com.gliffy.shape.uml.uml_v2.sequence.loop_combined_fragment", "loop"},
      {"com.gliffy.shape.uml.uml_v2.sequence.loop_combined_fragment2", ""},
      {"com.gliffy.shape.uml.uml_v2.sequence.lifeline", ""},
      {"", ""},
  };
  for (const auto& [uid, text] : cases)
    EXPECT_EQ(make(uid)->UMLSequenceCombinedFragmentText(), text) << uid;
}

}  // namespace
}  // namespace wendlow
