#include "sim/frontend/options.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace quill::sim {

namespace {

bool parseNumber(const std::string& text, uint64_t max, uint64_t& out) {
  if (text.empty() || text[0] == '-') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v > max) return false;
  out = v;
  return true;
}

std::string hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%" PRIx64, v);
  return text;
}

// The heaps the loader hands over must be what the kernel will grant at start-up: each a whole
// number of pages, at least one, and both together with the image inside the model's
// application region. Anything else is refused here, as a usage error that names the limits,
// rather than ending the run in a start-up panic.
std::string checkHeaps(const RunOptions& run) {
  constexpr uint64_t kPage = 0x1000;
  const uint64_t region = regionSizes(run.model).application;
  const uint64_t room = region > run.imageBytes ? region - run.imageBytes : 0;
  const std::string limits = "both heaps and the " + hex(run.imageBytes) +
                             "-byte image must fit the " +
                             (run.model == Model::New ? "new" : "old") + " model's " +
                             std::to_string(region >> 20) + " MiB application region";
  // One heap may take all the room but the page the other needs.
  const uint64_t most = room >= 2 * kPage ? (room - kPage) & ~(kPage - 1) : 0;
  const struct {
    const char* option;
    uint32_t size;
  } heaps[] = {{"--heap", run.heapSize}, {"--linear-heap", run.linearHeapSize}};
  for (const auto& h : heaps) {
    if (h.size == 0 || h.size % kPage != 0 || h.size > most) {
      return std::string("bad value for ") + h.option + ": " + hex(h.size) +
             " (a multiple of 0x1000 from 0x1000 to " + hex(most) + "; " + limits + ")";
    }
  }
  if (uint64_t{run.heapSize} + run.linearHeapSize > room) {
    return "--heap " + hex(run.heapSize) + " and --linear-heap " + hex(run.linearHeapSize) +
           " do not fit together: " + limits + ", so with this linear heap --heap may be at most " +
           hex((room - run.linearHeapSize) & ~(kPage - 1));
  }
  return {};
}

}  // namespace

const char* usageText() {
  return "usage: APP [options] [-- ARGS...]\n"
         "  --trace FILE       one line per kernel call, IPC request and reply, and notes\n"
         "  --realtime         pace time by the wall clock\n"
         "  --plain            start as a plain process (empty parameter block)\n"
         "  --model old|new    console model\n"
         "  --runflags N       parameter block run flags\n"
         "  --appid N          parameter block applet id\n"
         "  --heap N           application heap size (a multiple of 0x1000)\n"
         "  --linear-heap N    linear heap size (a multiple of 0x1000)\n"
         "  --refuse NAME      the service manager refuses NAME (repeatable)\n"
         "  --seed N           seed for the simulator's random choices\n"
         "  --fail-on-leak     a handle the app leaves open fails the run (status 5)\n"
         "  -- ARGS...         the argument list handed to the app\n";
}

std::optional<FrontEndOptions> parseOptions(int argc, char** argv, int first, std::string& error) {
  FrontEndOptions o;
  bool blockValueGiven = false;
  using Setter = std::function<bool(const std::string&)>;
  auto number32 = [&blockValueGiven](uint32_t& field) {
    return Setter([&field, &blockValueGiven](const std::string& v) {
      uint64_t n;
      if (!parseNumber(v, UINT32_MAX, n)) return false;
      field = static_cast<uint32_t>(n);
      blockValueGiven = true;
      return true;
    });
  };
  const std::map<std::string, Setter> withValue = {
      {"--trace",
       [&](const std::string& v) {
         o.tracePath = v;
         return true;
       }},
      {"--model",
       [&](const std::string& v) {
         if (v != "old" && v != "new") return false;
         o.run.model = v == "new" ? Model::New : Model::Old;
         return true;
       }},
      {"--runflags", number32(o.run.runFlags)},
      {"--appid", number32(o.run.appId)},
      {"--heap", number32(o.run.heapSize)},
      {"--linear-heap", number32(o.run.linearHeapSize)},
      {"--refuse",
       [&](const std::string& v) {
         o.run.refuse.push_back(v);
         return !v.empty();
       }},
      {"--seed", [&](const std::string& v) { return parseNumber(v, UINT64_MAX, o.run.seed); }},
  };
  const std::map<std::string, std::function<void()>> flags = {
      {"--realtime", [&] { o.run.realtime = true; }},
      {"--plain", [&] { o.run.plain = true; }},
      {"--fail-on-leak", [&] { o.run.failOnLeak = true; }},
  };

  bool argsGiven = false;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      o.run.args.assign(argv + i + 1, argv + argc);
      argsGiven = true;
      break;
    }
    if (auto f = flags.find(arg); f != flags.end()) {
      f->second();
      continue;
    }
    auto s = withValue.find(arg);
    if (s == withValue.end()) {
      error = "unknown option " + arg;
      return std::nullopt;
    }
    if (i + 1 >= argc) {
      error = arg + " needs a value";
      return std::nullopt;
    }
    if (!s->second(argv[++i])) {
      error = "bad value for " + arg + ": " + argv[i];
      return std::nullopt;
    }
  }
  // Only the loader fills the parameter block: a plain process gets neither values nor
  // arguments, and silently dropping them would hide the mistake.
  if (o.run.plain && (argsGiven || blockValueGiven)) {
    error =
        "--plain starts without a parameter block: it takes no -- ARGS, --heap, --linear-heap, "
        "--appid or --runflags";
    return std::nullopt;
  }
  if (!o.run.plain) {
    error = checkHeaps(o.run);
    if (!error.empty()) return std::nullopt;
  }
  return o;
}

}  // namespace quill::sim
