#include <string>

#include "wendlow/converter/object_conversion.h"

namespace wendlow {

void applyUMLSequenceFragmentRule(ObjectConversion& conv) {
  std::string keyword = conv.obj.UMLSequenceCombinedFragmentText();
  if (keyword.empty() || !conv.obj.hasChildren()) return;
  conv.cell->Value = std::move(keyword);

  // The first child is the fragment's frame, already drawn by this cell: it is
  // neither converted nor imported. It stays alive because the styled graphic
  // and the label may live in it.
  auto frame = std::move(conv.obj.Children.front());
  conv.obj.Children.erase(conv.obj.Children.begin());
  if (frame != nullptr) conv.converter.retire(std::move(frame));
}

}  // namespace wendlow
