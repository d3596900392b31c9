#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wendlow/models/embedded_resources.h"
#include "wendlow/models/gliffy_object.h"

namespace wendlow {

struct GliffyLayer {
  std::string GUID;
  int64_t Order = 0;
  std::string Name;
  bool Active = false;
  bool Locked = false;
  bool Visible = false;
  int64_t NodeIndex = 0;

  MxCell* MxObject = nullptr;  // set by the conversion; owned by the output graph
};

struct GlobalTextStyles {
  std::string Size;
  std::string Color;
};

struct TextStyles {
  GlobalTextStyles Global;
};

// The drawing of a single-page document; also the shape of a page's scene.
struct Stage {
  std::string Background;
  double Width = 0;
  double Height = 0;
  bool AutoFit = false;
  bool GridOn = false;
  bool DrawingGuidesOn = false;
  std::vector<RecordPtr<GliffyObject>> Objects;
  std::vector<std::unique_ptr<GliffyLayer>> Layers;
  TextStyles textStyles;
};

using Scene = Stage;

struct GliffyPage {
  std::string ID;
  std::string Title;
  int64_t Index = 0;
  Scene scene;
};

struct Metadata {
  std::string Title;
};

// Whether the text a diagram is decoded from lives at least as long as the
// records decoded from it, which may then point into it instead of holding
// copies of its texts.
enum class TextLifetime { Shorter, OutlivesRecords };

struct Diagram {
  // The memory of the records below; whoever takes records out keeps a copy.
  RecordArena::Hold records;
  std::string ContentType;
  std::string Version;
  std::string Title;
  std::string DefaultPage;
  Stage stage;
  std::vector<GliffyPage> Pages;
  Metadata metadata;
  EmbeddedResources embeddedResources;
};

}  // namespace wendlow
