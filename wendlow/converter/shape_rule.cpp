/*
 * Writes the style and vertex flag of cells drawn as shapes, images or embedded SVGs, with a
 * fallback for other graphic types. Each rule appends to the one style text. The shape rule puts
 * the translated style first and adds properties such as shadow or fill only when their name is
 * not yet in that text, so translated values win over the graphic's own and the order of the steps
 * matters.
 */
#include "wendlow/base/number_text.h"
#include "wendlow/converter/object_conversion.h"
#include "wendlow/mapping/dash_style_mapping.h"

namespace wendlow {

namespace {

// Stands in for an absent Shape payload: every member empty, 0 or false.
const GliffyShape kEmptyShape{};

// "image=data:image/svg+xml,...;" when the graphic's SVG resource exists.
void appendSvgImage(ObjectConversion& conv, const GliffySvg& svg) {
  // The id is dereferenced unchecked, so callers test it first. An id without a resource adds
  // nothing to the style.
  auto [resource, found] =
      conv.converter.gliffyDiagram().embeddedResources.Get(*svg.EmbeddedResourceID);
  if (!found) return;
  conv.style += "image=data:image/svg+xml,";
  conv.style += resource.Base64EncodedData();
  conv.style += ';';
}

}  // namespace

void applyShapeRule(ObjectConversion& conv) {
  const GliffyShape* payload = conv.graphic ? conv.graphic->Shape() : nullptr;
  const GliffyShape& shape = payload ? *payload : kEmptyShape;
  const GliffyObject& obj = conv.obj;
  std::string& style = conv.style;

  conv.cell->Vertex = true;
  // Chevrons keep their own stroke and fill even without width or fill.
  const bool chevron = obj.isChevron();

  if (!conv.translatedStyle.empty()) {
    style += "shape=";
    style += conv.translatedStyle;
    style += ';';
  }
  if (!conv.styleContains("shadow=")) style += shape.DropShadow ? "shadow=1;" : "shadow=0;";

  if (!conv.styleContains("strokeWidth")) {
    const int64_t width = shape.StrokeWidthValue();
    style += "strokeWidth=";
    appendIntToString(style, width);
    style += ';';
    // This also settles the strokeColor test below: the name is now in the style, so the shape's
    // own stroke colour is not added after it.
    if (width == 0 && !chevron) style += "strokeColor=none;";
  }

  // Searched once: the identifier does not change while the style grows.
  const bool noFill = shape.NoFill();
  if (!conv.styleContains("fillColor")) {
    if (noFill && !chevron) {
      style += "fillColor=none;";
    } else {
      style += "fillColor=";
      style += shape.FillColor;
      style += ';';
    }
    if (std::string_view(shape.FillColor) == "none") style += "pointerEvents=0;";
  }

  if (!conv.styleContains("strokeColor") && !noFill) {
    style += "strokeColor=";
    style += obj.IsUseFillColorForStroke() ? shape.FillColor : shape.StrokeColor;
    style += ';';
  }

  // The bare word matches gradientColor and gradientDirection alike, so either one from the
  // translation keeps the shape's own gradient out.
  if (!conv.styleContains("gradient") && shape.Gradient && !obj.GradientIgnored()) {
    style += "gradientColor=";
    style += obj.GradientColor();
    style += ";gradientDirection=north;";
  }

  if (!obj.isVennCircle() && !conv.styleContains("opacity")) {
    style += "opacity=";
    appendFloatToString(style, shape.Opacity * 100);
    style += ';';
  }

  style += DashStyleMapping(shape.DashStyle, 1);

  // The size is a fraction of the width that amounts to 10 units: a width of 200 gives 0.05. Zero
  // width is skipped because it is the divisor.
  if (obj.IsSubRoutine() && obj.Width != 0) {
    style += "size=";
    appendFloatToString(style, 10 / obj.Width);
    style += ';';
  }

  applyUMLSequenceFragmentRule(conv);
}

void applyImageRule(ObjectConversion& conv) {
  conv.cell->Vertex = true;
  conv.style += "shape=";
  conv.style += conv.translatedStyle;
  conv.style += ";image=";
  // An Image graphic without its payload is written with an empty url.
  if (conv.graphic && conv.graphic->Image()) conv.style += conv.graphic->Image()->CleanURL();
  conv.style += ';';
}

void applySvgRule(ObjectConversion& conv) {
  conv.cell->Vertex = true;
  conv.style += "shape=image;imageAspect=0;";
  const GliffySvg* svg = conv.graphic ? conv.graphic->Svg() : nullptr;
  if (svg && svg->EmbeddedResourceID) appendSvgImage(conv, *svg);
}

void applyFallbackRule(ObjectConversion& conv) {
  // The first source that applies wins: an image URL, an SVG resource id, then the translated
  // style. With none of them the cell is not made a vertex here.
  if (conv.graphic) {
    const GliffyImage* image = conv.graphic->Image();
    if (image && !image->URL.empty()) {
      conv.cell->Vertex = true;
      conv.style += "shape=image;imageAspect=0;image=";
      conv.style += image->CleanURL();
      conv.style += ';';
      return;
    }
    const GliffySvg* svg = conv.graphic->Svg();
    // The id alone decides: if its resource is not found, the rule still ends here without trying
    // the translated style.
    if (svg && svg->EmbeddedResourceID) {
      conv.cell->Vertex = true;
      conv.style += "shape=image;imageAspect=0;";
      appendSvgImage(conv, *svg);
      return;
    }
  }
  if (!conv.translatedStyle.empty()) {
    conv.cell->Vertex = true;
    conv.style += "shape=";
    conv.style += conv.translatedStyle;
    conv.style += ';';
  }
}

}  // namespace wendlow
