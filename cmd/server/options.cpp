/*
 * Turns the command line into an Options value and prints the help text, both from one table of
 * flags. Each table entry carries a setter that parses its text, stores the result and returns
 * false to refuse it. parseOptions finds the entry, settles where the value comes from and words
 * the errors, while usage walks the same table in order. A flag added to the table is therefore
 * parsed and documented at once.
 */
#include "cmd/server/options.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>

namespace wendlow::server {

namespace {

// The last letter picks a power of 1024 and is cut off, and what remains must be decimal digits
// only: "4k" gives 4 * 1024 = 4096. A lone "k" leaves nothing and is refused, as are signs and
// spaces, which from_chars does not accept for an unsigned value.
std::optional<uint64_t> parseSize(std::string_view text) {
  uint64_t scale = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'k':
      case 'K': scale = uint64_t{1} << 10; break;
      case 'm':
      case 'M': scale = uint64_t{1} << 20; break;
      case 'g':
      case 'G': scale = uint64_t{1} << 30; break;
      default: break;
    }
    if (scale != 1) text.remove_suffix(1);
  }
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops without an error at the first character it cannot use, so only the end check
  // refuses "12x".
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Dividing first avoids the overflow it tests for: with G the largest value is 17179869183, and
  // one more would wrap to 0 when multiplied.
  if (value > std::numeric_limits<uint64_t>::max() / scale) return std::nullopt;
  return value * scale;
}

// Takes fractions and exponents, so "0.5" and "1e3" both parse, and zero is allowed. The
// finiteness test is needed because from_chars also reads "inf" and "nan", and a NaN would pass
// the test for negative values.
std::optional<double> parseSeconds(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value) || value < 0)
    return std::nullopt;
  return value;
}

// Joins texts by appending (GCC 12 warns falsely, -Wrestrict, on a literal
// added to a string).
std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

// One row of the flag table. The name is stored without its dashes, and set returns false when it
// refuses the text.
struct Flag {
  std::string_view name;
  std::string_view argument;  // empty: takes none
  std::string_view help;
  std::function<bool(Options&, std::string_view)> set;
};

// Builds a setter for the Limits field that the member pointer names; refused text leaves the
// field as it was.
template <typename Member>
std::function<bool(Options&, std::string_view)> seconds(Member member) {
  return [member](Options& o, std::string_view text) {
    auto value = parseSeconds(text);
    if (value) o.limits.*member = Limits::Seconds(*value);
    return value.has_value();
  };
}

// The same for whole numbers, with positive also refusing 0. Counts go through it too, so
// "--workers 2K" means 2048.
template <typename Member>
std::function<bool(Options&, std::string_view)> size(Member member, bool positive = false) {
  return [member, positive](Options& o, std::string_view text) {
    auto value = parseSize(text);
    if (!value || (positive && *value == 0)) return false;
    o.limits.*member = static_cast<std::remove_reference_t<decltype(o.limits.*member)>>(*value);
    return true;
  };
}

// Built on the first call and kept for the life of the program, so the Flag pointers parseOptions
// takes stay valid. The order here is the order of the help text.
const std::vector<Flag>& flags() {
  static const std::vector<Flag> table = {
      {"listen", "ADDR:PORT", "address to serve on; \":8080\" is every interface (default :8080)",
       [](Options& o, std::string_view v) {
         o.listen = std::string(v);
         return !v.empty();
       }},
      {"max-body", "BYTES", "largest /api/convert body, refused with 413 above (default 256M)",
       size(&Limits::apiBodyLimit, true)},
      {"memory-budget", "BYTES",
       "request bodies held at once; beyond it a request waits, then gets 503 "
       "(default a quarter of the machine's memory)",
       size(&Limits::memoryBudget)},
      {"budget-wait", "SECONDS", "how long a body waits for the memory budget (default 1)",
       seconds(&Limits::budgetWait)},
      {"max-connections", "N",
       "open connections; more get 503 (default three quarters of the open-file limit)",
       size(&Limits::maxConnections)},
      {"header-timeout", "SECONDS", "time for a whole request head (default 60)",
       seconds(&Limits::headerTimeout)},
      {"body-timeout", "SECONDS", "time a request body may make no progress (default 60)",
       seconds(&Limits::bodyTimeout)},
      {"idle-timeout", "SECONDS",
       "time a keep-alive connection may wait for a request (default 75)",
       seconds(&Limits::idleTimeout)},
      {"write-timeout", "SECONDS", "time a reply may make no progress (default 60)",
       seconds(&Limits::writeTimeout)},
      {"shutdown-grace", "SECONDS",
       "time requests in flight get to finish after SIGTERM or SIGINT (default 30)",
       seconds(&Limits::shutdownGrace)},
      {"io-threads", "N", "threads serving connections (default one per hardware thread)",
       size(&Limits::ioThreads)},
      {"workers", "N", "threads running conversions (default one per hardware thread)",
       size(&Limits::workerThreads)},
      {"help", "", "print this text and exit",
       [](Options& o, std::string_view) { return o.help = true; }},
      {"version", "", "print the version and exit",
       [](Options& o, std::string_view) { return o.version = true; }},
  };
  return table;
}

}  // namespace

// Works from left to right and stops at the first error. A repeated flag overwrites the earlier
// value, and --help does not end the loop, so a bad flag after it still fails.
Result<Options> parseOptions(const std::vector<std::string_view>& args) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (!arg.starts_with("--")) return fail(join({"unexpected argument \"", arg, "\""}));
    arg.remove_prefix(2);
    std::optional<std::string_view> value;
    // Only the first '=' splits, so "--listen=a=b" has the value "a=b". "--listen=" has an empty
    // value, which differs from having none and does not take the next argument.
    if (size_t eq = arg.find('='); eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    const Flag* flag = nullptr;
    for (const Flag& f : flags())
      if (f.name == arg) flag = &f;
    if (!flag) return fail(join({"unknown flag --", arg}));
    if (flag->argument.empty()) {
      if (value) return fail(join({"flag --", arg, " takes no value"}));
      flag->set(options, {});
      continue;
    }
    if (!value) {
      if (i + 1 == args.size()) return fail(join({"flag --", arg, " needs a value"}));
      // The next argument is taken as the value even if it begins with "--"; advancing i keeps the
      // loop from reading it again as a flag.
      value = args[++i];
    }
    if (!flag->set(options, *value))
      return fail(join({"invalid value \"", *value, "\" for --", arg}));
  }
  return options;
}

std::string usage() {
  std::string text =
      "Usage: wendlow-server [flags]\n\n"
      "Serves the Gliffy to draw.io conversion over HTTP. Flags:\n";
  for (const Flag& f : flags()) {
    std::string left = join({"  --", f.name});
    if (!f.argument.empty()) left += join({" ", f.argument});
    // Help starts at column 28. A left part of 28 characters or more gets a line of its own, so at
    // least one space always separates the two.
    if (left.size() < 28) {
      left.resize(28, ' ');
    } else {
      left += '\n';
      left.append(28, ' ');
    }
    text += join({left, f.help, "\n"});
  }
  text += "\nSizes take a K, M or G suffix; times are seconds.\n";
  return text;
}

}  // namespace wendlow::server
