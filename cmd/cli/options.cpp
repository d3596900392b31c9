/*
 * Turns the command line into an Options value, or into an exit status when the run should end at
 * once. ParseCommandLine binds the options to one local Options through declareOptions, lets CLI11
 * fill it and moves the result out. Help, version and usage errors all arrive as exceptions and
 * leave through the same branch. AvailableProcessors stands apart and supplies the worker count
 * when -j is not given.
 */
#include "cmd/cli/options.h"

#include <sched.h>

#include <thread>

#include <CLI/CLI.hpp>

namespace wendlow::cli {
namespace {

constexpr const char* kDescription =
    "wendlow converts Gliffy diagrams (.gliffy) into draw.io files (.drawio).";

constexpr const char* kFooter = R"(Where the output goes:
  wendlow a.gliffy                 writes a.drawio beside a.gliffy
  wendlow -o b.drawio a.gliffy     writes b.drawio
  wendlow - < a.gliffy > a.drawio  reads standard input, writes standard output
  wendlow -o OUT FILE... DIR...    converts every .gliffy file (any letter case)
                                   found in each DIR, recursively, to OUT/<path
                                   below DIR>.drawio; each FILE goes to
                                   OUT/<its base name>.drawio
  wendlow FILE... DIR...           without -o, each .drawio lands beside its input

Two inputs that would write the same output stop the run before anything is
written. An existing output is kept unless --force is given; each output is
written to a temporary file in its folder and renamed into place. Symbolic
links inside a folder are skipped unless --follow-links is given; links named
on the command line are always followed.

The translation table is read from share/wendlow/gliffyTranslation.properties
beside or above the program's folder, unless --table or --no-table is given.

Exit status: 0 all converted, 1 some failed, 2 usage error, 130 interrupted.)";

// CLI11 keeps references to these fields and writes them during parse, so `options` must stay
// alive and in place until parsing ends.
void declareOptions(CLI::App& app, Options& options) {
  app.add_option("inputs", options.inputs, "Gliffy files or folders; - for standard input")
      ->required()
      ->type_name("FILE|DIR|-");
  app.add_option("-o,--output", options.output,
                 "Output file, or output folder for several inputs; - for standard output");
  // An explicit 0 is refused here, so 0 in `jobs` can mean that -j was not given.
  app.add_option("-j,--jobs", options.jobs, "Conversions at once (default: one per processor)")
      ->check(CLI::Range(1u, 4096u));
  app.add_flag("-q,--quiet", options.quiet, "No progress line and no summary; errors still shown");
  app.add_flag("-f,--force", options.force, "Overwrite existing output files");
  app.add_flag("--follow-links", options.followLinks,
               "Follow symbolic links found inside input folders");
  app.add_flag("--all-pages", options.allPages,
               "Convert every page of a document drawn in pages, not the default page alone");
  auto* table = app.add_option("--table", options.tablePath, "Translation table file to use");
  auto* noTable =
      app.add_flag("--no-table", options.noTable, "Convert without a translation table");
  table->excludes(noTable);
  app.add_option("--report", options.reportPath,
                 "Write a JSON record of every input to this file (replaced when it exists)");
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                             std::ostream& err) {
  CLI::App app(kDescription, "wendlow");
  app.footer(kFooter);
  app.set_version_flag("--version", std::string("wendlow ") + WENDLOW_VERSION);
  app.get_formatter()->column_width(24);
  Options options;
  declareOptions(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 throws for --help and --version too, with status 0; exit prints the text to `out` or
    // `err` and returns the status.
    int status = app.exit(error, out, err);
    // CLI11 has its own nonzero codes for parse errors; they all become 2, as the footer promises.
    return {std::nullopt, status == 0 ? kExitConverted : kExitUsage};
  }
  return {std::move(options), kExitConverted};
}

unsigned AvailableProcessors() {
  cpu_set_t set;
  // The affinity mask respects limits such as taskset, where the hardware count could start too
  // many workers. If the call fails, the hardware count serves.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  unsigned hardware = std::thread::hardware_concurrency();
  // hardware_concurrency returns 0 when the count is unknown; Run needs at least 1 as the upper
  // bound of its clamp.
  return hardware > 0 ? hardware : 1;
}

}  // namespace wendlow::cli
