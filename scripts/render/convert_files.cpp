// Converts Gliffy files into draw.io files, for the corpus scripts.
//
//   convert_files TABLE OUTDIR FILE...
//
// TABLE is a translation file, or "-" to convert with no table at all. Each
// FILE becomes OUTDIR/<name>.drawio; a file that fails is reported and skipped.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "wendlow/wendlow.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: convert_files TABLE|- OUTDIR FILE...\n";
    return 2;
  }
  wendlow::ConvertOptions options;
  options.table = wendlow::NoTranslationTable();
  if (std::string(argv[1]) != "-") {
    auto table = wendlow::LoadTranslationTable(argv[1]);
    if (!table) {
      std::cerr << argv[1] << ": " << table.error().message << "\n";
      return 1;
    }
    options.table = *table;
  }
  std::filesystem::path out = argv[2];
  std::filesystem::create_directories(out);
  int failures = 0;
  for (int i = 3; i < argc; ++i) {
    std::filesystem::path file = argv[i];
    std::ifstream in(file, std::ios::binary);
    std::string json{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto result = wendlow::Convert(json, options);
    if (!result) {
      std::cerr << file.filename().string() << ": " << result.error().message << "\n";
      ++failures;
      continue;
    }
    std::ofstream(out / (file.stem().string() + ".drawio"), std::ios::binary) << result->xml;
  }
  return failures ? 1 : 0;
}
