/*
 * Moves a cell's link target and popup note into a UserObject attached to the cell. A link is
 * first rewritten to a lightbox address if both a page id that reads as an integer and a name are
 * found in it; other links pass through unchanged. With neither link nor popup, the cell gets no
 * UserObject.
 */
#include <re2/re2.h>

#include <string>

#include "wendlow/base/number_text.h"
#include "wendlow/converter/object_conversion.h"
#include "wendlow/converter/style_patterns.h"

namespace wendlow {

std::optional<LightboxInfo> extractLightboxDataFromGliffyUrl(std::string_view link) {
  const re2::StringPiece text(link.data(), link.size());
  re2::StringPiece pageID;
  re2::StringPiece name;
  if (!RE2::PartialMatch(text, pageIDPattern(), &pageID)) return std::nullopt;
  const auto key = parseIntText(std::string_view(pageID.data(), pageID.size()));
  if (!key) return std::nullopt;
  if (!RE2::PartialMatch(text, namePattern(), &name)) return std::nullopt;
  // The captures are views into `link`; the name is copied so that the result does not depend on
  // that text staying alive.
  return LightboxInfo{*key, std::string(name.data(), name.size())};
}

GliffyObject* getGliffyPopup(const GliffyObject& obj) {
  // Only direct children are searched, and the first match in list order wins.
  for (const auto& child : obj.Children) {
    if (child != nullptr && GetType(child->graphic.get()) == "PopupNote") return child.get();
  }
  return nullptr;
}

void applyLinkAndNoteSection(ObjectConversion& conv) {
  const GliffyObject* popup = getGliffyPopup(conv.obj);
  if (conv.link.empty() && popup == nullptr) return;

  auto userObj = std::make_unique<UserObject>();
  if (!conv.link.empty()) {
    // A link to another Gliffy diagram opens its converted copy in the lightbox.
    if (auto info = extractLightboxDataFromGliffyUrl(conv.link)) {
      // Key 42 and name Plan end in ceoId=42&diagramName=Plan.drawio.
      std::string lightbox = "/plugins/drawio/lightbox.action?ceoId=";
      lightbox += intToString(info->Key);
      lightbox += "&diagramName=";
      lightbox += info->Value;
      lightbox += ".drawio";
      conv.link = std::move(lightbox);
    }
    userObj->Link = conv.link;
    if (conv.textObject != nullptr) userObj->Label = conv.textObject->TextHTML();
  }
  // A note child without its payload still makes the user object, without tooltip.
  if (popup != nullptr && popup->graphic->PopupNote() != nullptr) {
    userObj->Tooltip = popup->graphic->PopupNote()->Text;
  }
  conv.cell->userObject = std::move(userObj);
}

}  // namespace wendlow
