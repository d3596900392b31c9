/*
 * Settles which translation table a run uses: none if asked, else the named one, else the first
 * shipped file found. A named table that cannot be loaded is an error, while finding no shipped
 * one only fills the note and the run goes on.
 */
#include "cmd/cli/translation_table_choice.h"

#include <unistd.h>

#include <filesystem>

namespace wendlow::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTableFile = "share/wendlow/gliffyTranslation.properties";

}  // namespace

std::vector<std::string> ShippedTablePlaces(const std::string& programFolder) {
  fs::path folder(programFolder);
  // With /opt/w/bin as the folder, /opt/w/share is searched before /opt/w/bin/share.
  return {(folder.parent_path() / kTableFile).string(), (folder / kTableFile).string()};
}

std::string ProgramFolder() {
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  // The parent path of "." is empty, so both shipped places then lie under the working directory.
  return error ? std::string(".") : program.parent_path().string();
}

Result<std::shared_ptr<const TranslationTable>> ChooseTable(const Options& options,
                                                            std::string& note) {
  if (options.noTable) return NoTranslationTable();
  if (!options.tablePath.empty()) {
    // A folder opens like a file and reads as an empty table; say so instead.
    std::error_code error;
    if (fs::is_directory(options.tablePath, error))
      return fail("cannot read translation table " + options.tablePath + ": it is a folder",
                  ErrorKind::File);
    return LoadTranslationTable(options.tablePath);
  }
  std::vector<std::string> places = ShippedTablePlaces(ProgramFolder());
  for (const std::string& place : places) {
    std::error_code error;
    // The first file found decides: if loading it fails, the second place is not tried.
    if (fs::is_regular_file(place, error)) return LoadTranslationTable(place);
  }
  note = "no translation table at " + places[0] + " or " + places[1] +
         "; converting without one (give --table FILE, or --no-table to silence this)";
  return NoTranslationTable();
}

}  // namespace wendlow::cli
