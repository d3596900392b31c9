/*
 * Decides which output each input goes to, reading the file system but not changing it. PlanRun
 * classifies the inputs, then planSingle handles one file or standard input, and planBatch handles
 * several inputs or a folder, which addFolder expands into its Gliffy files. Both build jobs whose
 * place is a bounding folder plus a path below it. The finished plan must pass checkCollisions
 * before it is returned, and errors come back as text for the user.
 */
#include "cmd/cli/output_mapping.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <unordered_map>

#include "cmd/cli/input_discovery.h"

namespace wendlow::cli {
namespace {

namespace fs = std::filesystem;

enum class InputKind { StandardInput, File, Folder };

// stat follows symbolic links, so a link named on the command line counts as what it points to. A
// missing path fails here with the system's reason; whatever exists and is not a folder counts as
// File.
Result<InputKind> classify(const std::string& input) {
  if (input == "-") return InputKind::StandardInput;
  struct stat info;
  if (::stat(input.c_str(), &info) != 0) return fail(input + ": " + std::strerror(errno));
  return S_ISDIR(info.st_mode) ? InputKind::Folder : InputKind::File;
}

bool isExistingFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder part of a path for openat: "." when it has none.
std::string folderOf(const std::string& path) {
  std::string parent = fs::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

std::string baseName(const std::string& path) { return fs::path(path).filename().string(); }

Job jobFor(const std::string& input, OutputPlace place) {
  std::string shown = ShownPath(place);
  return {input, std::move(shown), std::move(place)};
}

Job standardOutputJob(const std::string& input) { return {input, "-", {}}; }

// The file names below the output folder, or beside each input without one.
void addFolder(const std::string& folder, const Options& options, Plan& plan) {
  WalkReport walk = FindGliffyFiles(folder, options.followLinks);
  for (auto& note : walk.notes) plan.notes.push_back(std::move(note));
  for (auto& unreadable : walk.unreadable) plan.unreadableFolders.push_back(std::move(unreadable));
  if (walk.skippedLinks > 0)
    plan.notes.push_back("skipped " + std::to_string(walk.skippedLinks) + " symbolic link(s) in " +
                         folder + " (use --follow-links to follow them)");
  // With -o the path below the folder is kept: DIR/x/a.gliffy goes to OUT/x/a.drawio, and
  // makeFolders is set because OUT/x may not exist. Without it the output's folder is the input's
  // own, which is already there.
  for (const FoundFile& file : walk.files) {
    if (options.output.empty())
      plan.jobs.push_back(
          jobFor(file.path, {folderOf(file.path), DrawioName(baseName(file.path))}));
    else
      plan.jobs.push_back(jobFor(file.path, {options.output, DrawioName(file.relative), true}));
  }
}

Result<Plan> planSingle(const std::string& input, InputKind kind, const Options& options) {
  Plan plan;
  const std::string& output = options.output;
  // A trailing slash marks a folder that need not exist yet: -o out/ gives out/a.drawio, while -o
  // out with no such folder writes a file named out.
  bool toFolder =
      !output.empty() && output != "-" && (isExistingFolder(output) || output.back() == '/');
  if (kind == InputKind::StandardInput) {
    if (output.empty() || output == "-") {
      plan.jobs.push_back(standardOutputJob(input));
      return plan;
    }
    // Standard input has no name from which an output name could be derived.
    if (toFolder) return fail("standard input needs an output file name, not a folder: " + output);
    plan.jobs.push_back(jobFor(input, {folderOf(output), baseName(output)}));
    return plan;
  }
  if (output == "-") {
    plan.jobs.push_back(standardOutputJob(input));
  } else if (output.empty()) {
    plan.jobs.push_back(jobFor(input, {folderOf(input), DrawioName(baseName(input))}));
  } else if (toFolder) {
    plan.outputFolder = output;
    plan.jobs.push_back(jobFor(input, {output, DrawioName(baseName(input)), true}));
  } else {
    plan.jobs.push_back(jobFor(input, {folderOf(output), baseName(output)}));
  }
  return plan;
}

Result<Plan> planBatch(const std::vector<InputKind>& kinds, const Options& options) {
  Plan plan;
  if (options.output == "-") return fail("-o - (standard output) takes a single input file");
  if (!options.output.empty()) {
    struct stat info;
    // An output that does not exist passes, since Run creates the folder later.
    if (::stat(options.output.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
      return fail("the output of several inputs must be a folder, and " + options.output +
                  " is a file");
    plan.outputFolder = options.output;
  }
  for (size_t i = 0; i < options.inputs.size(); ++i) {
    const std::string& input = options.inputs[i];
    if (kinds[i] == InputKind::Folder)
      addFolder(input, options, plan);
    else if (options.output.empty())
      plan.jobs.push_back(jobFor(input, {folderOf(input), DrawioName(baseName(input))}));
    else
      plan.jobs.push_back(jobFor(input, {options.output, DrawioName(baseName(input)), true}));
  }
  return plan;
}

// One spelling per file: the folder resolved once, the rest as written.
class PathKeys {
 public:
  std::string of(const std::string& folder, const std::string& relative) {
    auto [it, added] = folders_.try_emplace(folder);
    if (added) {
      std::error_code error;
      // weakly_canonical resolves links in the part that exists and accepts a missing rest, so an
      // output folder not made yet still gets a key. From /work, the folders . and /work both
      // become /work. The result is cached per spelling, as many files can share one folder.
      fs::path resolved = fs::weakly_canonical(fs::absolute(folder, error), error);
      it->second = error ? fs::path(folder) : resolved;
    }
    return (it->second / relative).lexically_normal().string();
  }

 private:
  std::unordered_map<std::string, fs::path> folders_;
};

// Two inputs on one output, or an output on an input, before anything is written.
Result<void> checkCollisions(const Plan& plan) {
  PathKeys keys;
  std::map<std::string, const Job*> inputs;
  for (const Job& job : plan.jobs)
    if (job.input != "-") inputs.emplace(keys.of(folderOf(job.input), baseName(job.input)), &job);
  std::map<std::string, const Job*> outputs;
  std::string clashes;
  int shown = 0;
  auto clash = [&](std::string line) {
    // Each clash is counted but ten are spelled out; 13 clashes end with "... and 3 more".
    if (shown++ < 10) clashes += "\n  " + line;
  };
  for (const Job& job : plan.jobs) {
    if (WritesStandardOutput(job)) continue;
    std::string key = keys.of(job.place.folder, job.place.relative);
    // a.gliffy and a.GLIFFY in one folder both map to a.drawio and are caught here, as is one file
    // given twice.
    if (auto [it, added] = outputs.emplace(key, &job); !added)
      clash(it->second->input + " and " + job.input + " would both write " + job.output);
    // An input already named a.drawio maps to itself when -o is absent and is refused here;
    // --force does not lift this.
    if (auto it = inputs.find(key); it != inputs.end())
      clash(job.input + " would write over the input " + it->second->input);
  }
  if (shown == 0) return {};
  if (shown > 10) clashes += "\n  ... and " + std::to_string(shown - 10) + " more";
  return fail("inputs collide; nothing was written:" + clashes);
}

}  // namespace

bool WritesStandardOutput(const Job& job) { return job.output == "-"; }

std::string ShownPath(const OutputPlace& place) {
  return place.folder == "." ? place.relative : (fs::path(place.folder) / place.relative).string();
}

std::string DrawioName(const std::string& name) {
  size_t slash = name.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = name.rfind('.');
  // The dot must come after the first character of the last name: a.b.gliffy gives a.b.drawio,
  // .gliffy gives .gliffy.drawio, and v1.2/readme gives v1.2/readme.drawio because its dot belongs
  // to a folder.
  if (dot != std::string::npos && dot > start) return name.substr(0, dot) + ".drawio";
  return name + ".drawio";
}

Result<Plan> PlanRun(const Options& options) {
  std::vector<InputKind> kinds;
  bool anyFolder = false;
  for (const std::string& input : options.inputs) {
    if (input == "-" && options.inputs.size() > 1)
      return fail("- (standard input) must be the only input");
    auto kind = classify(input);
    if (!kind) return std::unexpected(kind.error());
    anyFolder |= *kind == InputKind::Folder;
    kinds.push_back(*kind);
  }
  // A lone folder goes to planBatch too, as it can hold many files.
  auto plan = options.inputs.size() == 1 && !anyFolder
                  ? planSingle(options.inputs.front(), kinds.front(), options)
                  : planBatch(kinds, options);
  if (!plan) return plan;
  if (auto checked = checkCollisions(*plan); !checked) return std::unexpected(checked.error());
  return plan;
}

}  // namespace wendlow::cli
