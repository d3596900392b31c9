#pragma once

// The library's entry: construct a converter from the Gliffy JSON text, then
// ask it for the draw.io XML.
//
//   auto converter = wendlow::NewGliffyDiagramConverter(json);
//   if (!converter) { /* converter.error().message */ }
//   auto xml = (*converter)->GraphXML();

#include "wendlow/converter/gliffy_diagram_converter.h"
