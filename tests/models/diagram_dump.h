/*
 * Walks a decoded Diagram depth first and appends name=value tokens to the stream of a single
 * Dump, which every helper takes by reference. Braces mark nesting, so each open needs a matching
 * close before control returns to the caller. Tokens come out in the order of the put calls, and
 * containers are written in their own order, so a reordered list shows up as a difference. The
 * finished text is read once, after the last close.
 */
#pragma once

// Every decoded member of a Diagram as one line of text, numbers bit-exact,
// so that two decodings of a text compare field by field.

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "wendlow/models/diagram.h"

namespace wendlow::diagram_dump {

class Dump {
 public:
  std::string text() const { return out_.str(); }

  // The quotes keep an empty string, printed as name="", apart from a missing one, printed as
  // name=absent. They also keep the value "absent" apart from the bare marker.
  Dump& put(const char* name, const std::string& v) {
    out_ << name << "=\"" << v << "\" ";
    return *this;
  }
  Dump& put(const char* name, const std::optional<std::string>& v) {
    return v ? put(name, *v) : absent(name);
  }
  Dump& put(const char* name, const RecordText& v) { return put(name, v.str()); }
  Dump& put(const char* name, const std::optional<RecordText>& v) {
    return v ? put(name, *v) : absent(name);
  }
  // With the stream's default six digits, 0.1 and 0.1000001 would both print as 0.1.
  Dump& put(const char* name, double v) {
    // Bit-exact, so that -0 and 0 or two close values differ.
    out_ << name << '=' << std::hexfloat << v << std::defaultfloat << ' ';
    return *this;
  }
  Dump& put(const char* name, const std::optional<double>& v) {
    return v ? put(name, *v) : absent(name);
  }
  // The numeric overloads need closely matching argument types: a plain int converts equally well
  // to int64_t, double and bool, so the call would be ambiguous and not compile.
  Dump& put(const char* name, int64_t v) {
    out_ << name << '=' << v << ' ';
    return *this;
  }
  Dump& put(const char* name, const std::optional<int64_t>& v) {
    return v ? put(name, *v) : absent(name);
  }
  // A raw const char* value would land here and print true, because pointer to bool is a standard
  // conversion and beats the one to std::string. Pass string objects.
  Dump& put(const char* name, bool v) {
    out_ << name << '=' << (v ? "true" : "false") << ' ';
    return *this;
  }
  Dump& open(const char* name) {
    out_ << name << "{ ";
    return *this;
  }
  Dump& close() {
    out_ << "} ";
    return *this;
  }
  Dump& absent(const char* name) {
    out_ << name << "=absent ";
    return *this;
  }

 private:
  std::ostringstream out_;
};

inline void dumpShape(Dump& d, const GliffyShape& s) {
  d.put("strokeWidth", s.StrokeWidth).put("strokeColor", s.StrokeColor);
  d.put("fillColor", s.FillColor).put("dashStyle", s.DashStyle).put("tid", s.TID);
  d.put("gradient", s.Gradient).put("dropShadow", s.DropShadow).put("state", s.State);
  d.put("shadowX", s.ShadowX).put("shadowY", s.ShadowY).put("opacity", s.Opacity);
}

// T is anything that can be tested with ! and dereferenced, so optionals and pointers both work.
// The body runs only for a present value and between the braces, so a present but empty member
// prints name{ } and a missing one name=absent.
template <class T, class F>
inline void dumpOpt(Dump& d, const char* name, const T& p, F&& body) {
  if (!p) {
    d.absent(name);
    return;
  }
  d.open(name);
  body(*p);
  d.close();
}

inline void dumpConstraint(Dump& d, const Constraint& c) {
  d.put("type", c.Type);
  // Pointers avoid copying the two members. Both pairs must deduce to one type for the braced list
  // to compile, so the two members must share a type.
  for (auto [name, data] : {std::pair{"start", &c.StartPositionConstraint},
                            std::pair{"end", &c.EndPositionConstraint}}) {
    dumpOpt(d, name, *data, [&](const ConstraintData& k) {
      d.put("nodeId", k.NodeID).put("px", k.PX).put("py", k.PY);
    });
  }
}

inline void dumpObject(Dump& d, const GliffyObject& o) {
  d.put("x", o.X).put("y", o.Y).put("id", o.ID).put("width", o.Width).put("height", o.Height);
  d.put("rotation", o.Rotation).put("uid", o.UID).put("tid", o.TID).put("order", o.Order.text);
  d.put("lockshape", o.LockShape).put("layerId", o.LayerID);
  // The type and each payload are written independently, so a graphic whose type matches but whose
  // payload differs still yields different text.
  dumpOpt(d, "graphic", o.graphic, [&](const Graphic& g) {
    d.put("type", g.Type);
    dumpOpt(d, "Text", g.Text(), [&](const GliffyText& t) {
      d.put("html", t.HTML).put("valign", t.Valign).put("halign", t.Halign);
      d.put("vposition", t.VPosition).put("hposition", t.HPosition);
      d.put("pl", t.PaddingLeft).put("pr", t.PaddingRight).put("pb", t.PaddingBottom);
      d.put("pt", t.PaddingTop).put("lineT", t.LineTValue).put("linePerp", t.LinePerpValue);
      d.put("cardinality", t.CardinalityType).put("overflow", t.Overflow);
    });
    dumpOpt(d, "Line", g.Line(), [&](const GliffyLine& l) {
      d.put("strokeWidth", l.StrokeWidth).put("strokeColor", l.StrokeColor);
      d.put("fillColor", l.FillColor).put("dashStyle", l.DashStyle);
      d.put("startArrow", l.StartArrow).put("endArrow", l.EndArrow);
      d.put("interpolation", l.Interpolation).put("cornerRadius", l.CornerRadius);
      // Each point has its own braces to keep coordinates grouped: a path with the one point (1,
      // 2) gives controlPath{ point{ v=0x1p+0 v=0x1p+1 } }.
      d.open("controlPath");
      for (const auto& point : l.ControlPath) {
        d.open("point");
        for (double v : point) d.put("v", v);
        d.close();
      }
      d.close();
    });
    dumpOpt(d, "Link", g.Link(),
            [&](const GliffyLink& l) { d.put("href", l.Href).put("renderIcon", l.RenderIcon); });
    dumpOpt(d, "Shape", g.Shape(), [&](const GliffyShape& s) { dumpShape(d, s); });
    dumpOpt(d, "Image", g.Image(), [&](const GliffyImage& s) {
      dumpShape(d, s);
      d.put("url", s.URL);
    });
    dumpOpt(d, "Svg", g.Svg(), [&](const GliffySvg& s) {
      dumpShape(d, s);
      d.put("resource", s.EmbeddedResourceID);
    });
    dumpOpt(d, "Mindmap", g.Mindmap(), [&](const GliffyMindmap& s) { dumpShape(d, s); });
    dumpOpt(d, "PopupNote", g.PopupNote(), [&](const GliffyPopupNote& s) {
      dumpShape(d, s);
      d.put("text", s.Text);
    });
  });
  // Recurses once per nesting level, so children must be non-null and form a tree without cycles.
  d.open("children");
  for (const auto& child : o.Children) {
    d.open("object");
    dumpObject(d, *child);
    d.close();
  }
  d.close();
  dumpOpt(d, "constraints", o.constraints, [&](const Constraints& c) {
    // The list braces are written even when there are no entries, unlike the start and end
    // constraints, which can be absent.
    d.open("list");
    for (const auto& entry : c.List) {
      d.open("constraint");
      dumpConstraint(d, *entry);
      d.close();
    }
    d.close();
    dumpOpt(d, "startConstraint", c.StartConstraint,
            [&](const Constraint& k) { dumpConstraint(d, k); });
    dumpOpt(d, "endConstraint", c.EndConstraint,
            [&](const Constraint& k) { dumpConstraint(d, k); });
  });
}

inline void dumpStage(Dump& d, const Stage& s) {
  d.put("background", s.Background).put("width", s.Width).put("height", s.Height);
  d.put("autoFit", s.AutoFit).put("gridOn", s.GridOn).put("guides", s.DrawingGuidesOn);
  d.open("objects");
  for (const auto& o : s.Objects) {
    d.open("object");
    dumpObject(d, *o);
    d.close();
  }
  // Closing objects first makes layers its sibling instead of nesting it inside.
  d.close().open("layers");
  for (const auto& l : s.Layers) {
    d.open("layer").put("guid", l->GUID).put("order", l->Order).put("name", l->Name);
    d.put("active", l->Active).put("locked", l->Locked).put("visible", l->Visible);
    d.put("nodeIndex", l->NodeIndex).close();
  }
  d.close();
  d.put("textSize", s.textStyles.Global.Size).put("textColor", s.textStyles.Global.Color);
}

// A member added to the model affects comparisons only once it has a put here or in one of the
// helpers.
inline std::string dump(const Diagram& diagram) {
  Dump d;
  d.put("contentType", diagram.ContentType).put("version", diagram.Version);
  d.put("title", diagram.Title).put("defaultPage", diagram.DefaultPage);
  d.open("stage");
  dumpStage(d, diagram.stage);
  d.close().open("pages");
  for (const auto& page : diagram.Pages) {
    d.open("page").put("id", page.ID).put("title", page.Title).put("index", page.Index);
    dumpStage(d, page.scene);
    d.close();
  }
  // The close ends pages, so the metadata title sits at the top level between pages and resources.
  d.close().put("metadataTitle", diagram.metadata.Title).open("resources");
  for (const auto& r : diagram.embeddedResources.Resources)
    d.open("resource").put("id", r.ID).put("mime", r.MimeType).put("data", r.Data).close();
  d.close();
  return d.text();
}

}  // namespace wendlow::diagram_dump
