#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wendlow/models/constraints.h"
#include "wendlow/models/graphic.h"
#include "wendlow/models/object_uid.h"
#include "wendlow/models/order_value.h"
#include "wendlow/models/record_arena.h"
#include "wendlow/models/record_list.h"
#include "wendlow/models/record_ptr.h"
#include "wendlow/models/record_text.h"

namespace wendlow {

struct MxCell;

// A position and size: what the geometry corrections read and change.
struct Bounds {
  double X = 0;
  double Y = 0;
  double Width = 0;
  double Height = 0;
};

// One object of a scene; objects nest through Children.
struct GliffyObject {
  // The decoder makes records with `new T()`. A constructor of the type's
  // own makes that run the member initialisers alone; without one the whole
  // record is zeroed first and then initialised again.
  GliffyObject() {}

  double X = 0;
  double Y = 0;
  RecordText ID;  // documents write it as a string or a number
  double Width = 0;
  double Height = 0;
  double Rotation = 0;
  ObjectUID UID;
  RecordText TID;
  OrderValue Order;
  bool LockShape = false;
  std::optional<RecordText> LayerID;
  RecordPtr<Graphic> graphic;
  RecordList<RecordPtr<GliffyObject>> Children;
  RecordPtr<Constraints> constraints;

  // Set during conversion; never decoded.
  MxCell* MxObject = nullptr;  // owned by the output graph
  GliffyObject* Parent = nullptr;

  // Decoding hook, run after all members (children included) are decoded:
  // groups take in children at negative positions and their background order.
  void postDeserialize();

  // Classification.
  bool hasChildren() const { return !Children.empty(); }
  bool isGroup() const;
  bool isLine() const;
  bool isText() const;
  bool isLink() const;
  bool isUml() const;
  bool isSwimlane() const;
  bool isSelection() const;
  bool isMindmap() const;
  bool isVennCircle() const;
  bool isDeeplyNestedLink() const;
  bool IsSubRoutine() const;
  bool IsUnrecognizedGraphicType() const;
  bool GradientIgnored() const;
  bool IsUseFillColorForStroke() const;
  bool ContainsTextBracket() const;
  bool ForceConstraints() const;
  bool isChevron() const;

  // Queries.
  Constraints* GetConstraints() const { return constraints.get(); }
  Graphic* firstChildGraphic() const;
  Graphic* GraphicOrChildGraphic() const;
  // The object carrying this object's label. Moves a text found below a
  // direct child by that child's position, in the document, on every call.
  GliffyObject* TextObject();
  GliffyObject* textObjectWithOffset(double x, double y);
  std::string AdjustedLink() const;
  void collectDeepLink(std::string& out) const;
  std::string GradientColor() const;
  std::string UMLSequenceCombinedFragmentText() const;

  // The HTML value of a cell whose label this object carries.
  std::string TextHTML() const;

  // Geometry corrections.
  void normalizeChildrenCoordinates();
  void adjustZOrder();
  void adjustGeo(Bounds& geo) const;
  void adjustTextPos(GliffyObject& textObj) const;
  // The four shifts (x, y, width, height).
  Bounds getAdjustShifts(const std::vector<double>& entry, double x, double y, double w,
                         double h) const;

  WENDLOW_RECORD_ALLOCATION
};

static_assert(alignof(GliffyObject) <= RecordArena::kRecordAlignment);

}  // namespace wendlow
