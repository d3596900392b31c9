/*
 * Makes the graphics and objects that the tests put together into small trees. Ownership goes
 * through unique_ptr: an object is built, sized with placed and handed to its parent with
 * addChild.
 */
#pragma once

// Builders for the swimlane, mind-map, UML and link tests.

#include <memory>
#include <string>
#include <string_view>

#include "tests/converter/test_support.h"
#include "wendlow/models/gliffy_object.h"

namespace wendlow::testing {

inline std::unique_ptr<Graphic> shapeGraphic(double strokeWidth, std::string fill,
                                             std::string stroke, bool shadow = false) {
  auto graphic = std::make_unique<Graphic>();
  graphic->Type = "Shape";
  // Put must come first, since the lines below write through Shape().
  graphic->Put(std::make_unique<GliffyShape>());
  graphic->Shape()->StrokeWidth = strokeWidth;
  graphic->Shape()->FillColor = std::move(fill);
  graphic->Shape()->StrokeColor = std::move(stroke);
  graphic->Shape()->DropShadow = shadow;
  // Full opacity; the styles expected in the tests write it as 100.
  graphic->Shape()->Opacity = 1;
  return graphic;
}

// A centred, wrapping label. Its first GetStyle(0, 0) is kLabelStyle and its
// TextHTML wraps the HTML in a block `width` − 3 wide.
inline std::unique_ptr<GliffyObject> labelObject(std::string id, std::string html, double width) {
  auto obj = makeObject(std::move(id));
  obj->Width = width;
  obj->Height = 20;
  obj->graphic = std::make_unique<Graphic>();
  obj->graphic->Type = "Text";
  auto& text = obj->graphic->Put(std::make_unique<GliffyText>());
  text.HTML = std::move(html);
  text.Valign = "middle";
  text.VPosition = "none";
  text.HPosition = "none";
  text.Halign = "center";
  text.PaddingLeft = text.PaddingRight = text.PaddingTop = text.PaddingBottom = 2;
  text.Overflow = "none";
  return obj;
}

inline constexpr std::string_view kLabelStyle =
    "verticalAlign=middle;align=center;spacingLeft=0;spacingRight=0;whiteSpace=wrap;";

// Takes ownership of the child and returns a reference to it, so that a test can go on filling it
// in or give it children of its own.
inline GliffyObject& addChild(GliffyObject& parent, std::unique_ptr<GliffyObject> child) {
  parent.Children.push_back(std::move(child));
  return *parent.Children.back();
}

// Takes the object and hands it back, so that calls can be nested around makeObject.
inline std::unique_ptr<GliffyObject> placed(std::unique_ptr<GliffyObject> obj, double x, double y,
                                            double width, double height) {
  obj->X = x;
  obj->Y = y;
  obj->Width = width;
  obj->Height = height;
  return obj;
}

}  // namespace wendlow::testing
