/*
 * Turns the command line into a CommandLine holding the options of a run, the help text or an
 * error. The words after the first "--" are split off for the app, and CLI11 parses the rest
 * through callbacks that check each value and store it straight into the result. Rules that span
 * several options are checked after the parse, since options may come in any order. The kind is
 * set only for the help and for a run that passed every check; an error return fills in just the
 * text and relies on the kind the result starts with.
 */
#include "sim/frontend/options.h"

#include <CLI/CLI.hpp>

#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>

#include "sim/frontend/number.h"
#include "sim/frontend/window_input.h"
#include "sim/services/cfg.h"

namespace quill::sim {

namespace {

// The buffer has room for 0x, the 16 digits of the largest value and the terminator.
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
  // 64 bits wide, so that masking with ~(kPage - 1) keeps the upper half of a 64-bit size.
  constexpr uint64_t kPage = 0x1000;
  const uint64_t region = regionSizes(run.model).application;
  // An image larger than the region leaves no room; the plain subtraction would wrap round to a
  // huge one.
  const uint64_t room = region > run.imageBytes ? region - run.imageBytes : 0;
  const std::string limits = "both heaps and the " + hex(run.imageBytes) +
                             "-byte image must fit the " +
                             (run.model == Model::New ? "new" : "old") + " model's " +
                             std::to_string(region >> 20) + " MiB application region";
  // One heap may take all the room but the page the other needs.
  const uint64_t most = room >= 2 * kPage ? (room - kPage) & ~(kPage - 1) : 0;
  // Each heap is checked alone first, so that the message can name the option at fault. With a
  // room of 0x5800, most is 0x4800 rounded down to a page, 0x4000.
  const struct {
    const char* option;
    uint32_t size;
  } heaps[] = {{"--heap", run.heapSize}, {"--linear-heap", run.linearHeapSize}};
  for (const auto& h : heaps) {
    // With less than two pages of room most is 0, and every size is refused here.
    if (h.size == 0 || h.size % kPage != 0 || h.size > most) {
      return std::string("bad value for ") + h.option + ": " + hex(h.size) +
             " (a multiple of 0x1000 from 0x1000 to " + hex(most) + "; " + limits + ")";
    }
  }
  // The sum is taken in 64 bits so it cannot wrap. The subtraction below cannot go under zero,
  // since the linear heap has passed the check against most and so leaves at least a page. With a
  // room of 0x5800 and two heaps of 0x3000, the sum 0x6000 is too large, and the message offers
  // 0x2800 rounded down, 0x2000.
  if (uint64_t{run.heapSize} + run.linearHeapSize > room) {
    return "--heap " + hex(run.heapSize) + " and --linear-heap " + hex(run.linearHeapSize) +
           " do not fit together: " + limits + ", so with this linear heap --heap may be at most " +
           hex((room - run.linearHeapSize) & ~(kPage - 1));
  }
  return {};
}

constexpr uint64_t kLargestCard = uint64_t{1} << 40;

// The SD card's folder must be a directory; one that does not exist yet is made (its parent
// must exist), so a first run with --sdmc starts from an empty card.
std::string prepareCardFolder(const std::string& folder) {
  // EEXIST is no failure yet: it also comes back for a plain file of that name, which the stat
  // below tells apart from a directory. stat follows links, so a link to a directory will do.
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
    return "bad value for --sdmc: " + folder + " (" + std::strerror(errno) + ")";
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return "bad value for --sdmc: " + folder + " (not a directory)";
  return {};
}

// An option with a value that `accept` checks and stores; a value it refuses is reported as
// "bad value for NAME: VALUE", the way every option of the front end reports one.
CLI::Option* addValue(CLI::App& app, const std::string& name, const std::string& type,
                      const std::string& help, std::function<bool(const std::string&)> accept) {
  // The name and the check are held by value, because the callback runs during app.parse, long
  // after this function has returned.
  auto check = [name, accept = std::move(accept)](const std::string& v) {
    // ValidationError is a ParseError, so parseCommandLine catches it there and its message
    // becomes the error text.
    if (!accept(v)) throw CLI::ValidationError("bad value for " + name + ": " + v);
  };
  return app.add_option_function<std::string>(name, check, help)->type_name(type);
}

// The configuration's codes by the names the options take, in code order.
constexpr const char* kLanguages[SystemSettings::kLanguages] = {"jp", "en", "fr", "de", "it", "es",
                                                                "zh", "ko", "nl", "pt", "ru", "tw"};
constexpr const char* kRegions[SystemSettings::kRegions] = {"jpn", "usa", "eur", "aus",
                                                            "chn", "kor", "twn"};
// --model stores a position in this list, so the order matters: its short forms old and new stand
// for positions 0 and 2.
constexpr const char* kModels[SystemSettings::kModels] = {"3ds", "3dsxl",    "new3ds",
                                                          "2ds", "new3dsxl", "new2dsxl"};

// Puts the bar before each name but the first: jpn, usa and eur give "jpn|usa|eur".
template <size_t N>
std::string joined(const char* const (&names)[N]) {
  std::string text;
  for (const char* name : names) text += (text.empty() ? "" : "|") + std::string(name);
  return text;
}

// An option whose value is one of `names`, stored as its index.
template <size_t N>
CLI::Option* addChoice(CLI::App& app, const std::string& name, const char* const (&names)[N],
                       const std::string& help, uint8_t& field) {
  // The callback keeps references to the field and the names, so both must outlive the parse; the
  // names are arrays at namespace scope. The default shown in the help is looked up from the
  // field's value now, before parsing, so that value must already be a valid index.
  return addValue(app, name, joined(names), help,
                  [&field, &names](const std::string& v) {
                    for (size_t i = 0; i < N; i++) {
                      if (v == names[i]) {
                        field = static_cast<uint8_t>(i);
                        return true;
                      }
                    }
                    return false;
                  })
      ->default_str(names[field]);
}

// The words CLI11 left over: an unknown option, or a word meant for the app but put before
// "--".
std::string strayWordError(const std::string& program, const std::string& word) {
  // A lone "-" counts as a word, not an option. The value is cut off an unknown option, so --foo=3
  // is reported as --foo.
  if (word.size() > 1 && word[0] == '-') return "unknown option " + word.substr(0, word.find('='));
  return "unexpected word '" + word + "': the app's arguments go after --, as in " + program +
         " [options] -- " + word;
}

}  // namespace

// The callbacks write through references into line.options, and the CLI::App that holds them is
// local, so none outlives this call. first must not exceed argc.
CommandLine parseCommandLine(const std::string& program, int argc, char** argv, int first) {
  CommandLine line;
  FrontEndOptions& o = line.options;

  // Everything after the first "--" is the app's, untouched by the option parser.
  std::vector<std::string> words(argv + first, argv + argc);
  const auto separator = std::find(words.begin(), words.end(), "--");
  const bool argsGiven = separator != words.end();
  // The arguments are copied before the erase, which invalidates the separator. "--frames 5 -- a
  // b" leaves two words to parse and hands over a and b. Without a separator the erase removes
  // nothing. argsGiven stays true for a bare "--" with nothing after it, which --plain refuses
  // too.
  if (argsGiven) o.run.args.assign(separator + 1, words.end());
  words.erase(separator, words.end());

  CLI::App app("Runs the app in a simulated console until it ends.", program);
  // Words the parser does not know are kept rather than thrown on, so that strayWordError can word
  // the message.
  app.allow_extras();
  // Options take these defaults when they are added, so this must come before the first of them.
  // "--frames 5 --frames 9" then means 9.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.footer(
      "  -- ARGS...                  the argument list handed to the app\n\n"
      "Exit status: 0 the app ended; 1 usage or script error; 2 the app stopped in svcBreak or\n"
      "crashed; 3 deadlock, or the app did not end within 600 frames of being asked to close;\n"
      "4 an address outside the process's memory was handed to the platform; 5 the app left\n"
      "handles open (with --fail-on-leak); 6 the run reached --timeout.");

  // Set by the options made with number32, which are those that fill the parameter block. It
  // records that a value was given, even one equal to the default, which comparing the fields
  // afterwards would miss.
  bool blockValueGiven = false;
  auto number32 = [&blockValueGiven](uint32_t& field) {
    return [&field, &blockValueGiven](const std::string& v) {
      const auto n = parseNumber(v, UINT32_MAX);
      if (!n) return false;
      field = static_cast<uint32_t>(*n);
      blockValueGiven = true;
      return true;
    };
  };
  // The field is written even when an empty value is refused; that does no harm, since the refusal
  // ends the parse with an error.
  auto text = [](std::string& field) {
    return [&field](const std::string& v) {
      field = v;
      return !v.empty();
    };
  };

  addValue(app, "--script", "FILE", "input timeline, one event a line (- reads standard input)",
           text(o.scriptPath));
  addValue(app, "--frames", "N", "when the app still runs after N vertical blanks, ask it to close",
           [&o](const std::string& v) {
             const auto n = parseNumber(v, UINT32_MAX);
             if (!n) return false;
             o.frames = static_cast<uint32_t>(*n);
             return true;
           });
  addValue(app, "--timeout", "SECONDS",
           "end a run still going after this many seconds of the console's time (virtual, or "
           "real with --realtime) with status 6",
           [&o](const std::string& v) {
             char* end = nullptr;
             const double seconds = std::strtod(v.c_str(), &end);
             // strtod stops at the first character it cannot use, so "5s" is refused by what is
             // left. The range is tested as a negated condition so that NaN, for which every
             // comparison is false, is refused as well.
             if (v.empty() || *end != '\0' || !(seconds > 0 && seconds <= 1e9)) return false;
             o.run.timeoutSeconds = seconds;
             return true;
           });
  addValue(app, "--screenshot", "FILE",
           "at the end, a PNG of the last frame the screens showed before the app ended",
           text(o.screenshotPath));
  app.add_flag("--text", o.text,
               "at the end, print the upper screen read as text (30 lines of 50 cells)");
  app.add_flag("--bottom-text", o.bottomText,
               "at the end, print the lower screen read as text (30 lines of 40 cells), after "
               "the upper one with --text");
  addValue(app, "--trace", "FILE", "one line per kernel call, IPC request and reply, and notes",
           text(o.tracePath));
  addValue(app, "--record", "FILE",
           "write every event delivered (the script's and the window's) as a script that "
           "replays the run",
           text(o.recordPath));
  app.add_flag("--window", o.window,
               std::string("show the screens in a window and take input from it (implies "
                           "--realtime); keys: ") +
                   kWindowKeysHelp);
  // The pointer is kept to ask after the parse whether the option was given at all.
  auto* scale = addValue(app, "--scale", "N", "the window's size in pixels per console pixel",
                         [&o](const std::string& v) {
                           const auto n = parseNumber(v, 8);
                           if (!n || *n == 0) return false;
                           o.scale = static_cast<int>(*n);
                           return true;
                         });
  // This only sets the text shown in the help; it does not write o.scale.
  scale->default_str("2");
  // For tests of the window, not in the help: "N:FILE" writes what the window drew for
  // vertical blank N.
  auto* capture = addValue(app, "--window-capture", "N:FILE", "", [&o](const std::string& v) {
    // The first colon splits the value, so the file name may hold more of them: "120:a:b.png" is
    // frame 120 and file a:b.png. An empty file name is refused here, an empty number by
    // parseNumber.
    const size_t colon = v.find(':');
    if (colon == std::string::npos || colon + 1 == v.size()) return false;
    const auto n = parseNumber(v.substr(0, colon), UINT32_MAX);
    if (!n) return false;
    o.windowCaptureFrame = *n;
    o.windowCapturePath = v.substr(colon + 1);
    return true;
  });
  // An empty group is how CLI11 hides an option from the help.
  capture->group("");
  app.add_flag("--realtime", o.run.realtime, "pace time by the wall clock");
  app.add_flag("--plain", o.run.plain, "start as a plain process (empty parameter block)");
  app.add_flag("--fail-on-leak", o.run.failOnLeak,
               "a handle the app opened and left open fails the run (status 5)");
  addValue(app, "--eye", "left|right",
           "the eye whose image of the upper screen the window, screenshots and --text show",
           [&o](const std::string& v) {
             if (v != "left" && v != "right") return false;
             o.rightEye = v == "right";
             return true;
           })
      ->default_str("left");
  addValue(app, "--model", "old|new|" + joined(kModels),
           "console model: old is the 3DS, new the New 3DS; the older models differ only in "
           "what the configuration service answers",
           [&o](const std::string& v) {
             SystemSettings& system = o.run.system;
             if (v == "old" || v == "new") {
               system.model = v == "new" ? 2 : 0;
             } else {
               const auto* found = std::find(std::begin(kModels), std::end(kModels), v);
               if (found == std::end(kModels)) return false;
               system.model = static_cast<uint8_t>(found - std::begin(kModels));
             }
             // Derived from the code just stored, so the model the configuration reports and the
             // one whose region checkHeaps measures agree.
             o.run.model = system.newModel() ? Model::New : Model::Old;
             return true;
           })
      ->default_str("old");
  addChoice(app, "--language", kLanguages, "the system language", o.run.system.language);
  addChoice(app, "--region", kRegions, "the console's region", o.run.system.region);
  addValue(app, "--country", "CODE",
           "the user's country, as two capital letters (JP CA US AU FR DE IT ES GB)",
           [&o](const std::string& v) {
             // An unknown code leaves the country as it was and is reported as a bad value.
             const auto number = countryNumber(v);
             if (number) o.run.system.country = *number;
             return number.has_value();
           })
      ->default_str("US");
  addValue(app, "--wifi", "STRENGTH",
           "connected to the internet with this signal, 1 to 3; 0 not connected",
           [&o](const std::string& v) {
             const auto n = parseNumber(v, SystemSettings::kWifiTop);
             if (n) o.run.system.wifi = static_cast<uint8_t>(*n);
             return n.has_value();
           })
      ->default_str("0");
  // The defaults shown for these numbers are read from the options before the parse, so the help
  // follows the values the options start with.
  addValue(app, "--runflags", "N", "parameter block run flags", number32(o.run.runFlags))
      ->default_str(hex(o.run.runFlags));
  addValue(app, "--appid", "N", "parameter block applet id", number32(o.run.appId))
      ->default_str(hex(o.run.appId));
  addValue(app, "--heap", "N", "application heap size (a multiple of 0x1000)",
           number32(o.run.heapSize))
      ->default_str(hex(o.run.heapSize));
  addValue(app, "--linear-heap", "N", "linear heap size (a multiple of 0x1000)",
           number32(o.run.linearHeapSize))
      ->default_str(hex(o.run.linearHeapSize));
  // Without extra arguments each --refuse takes one word: in "--refuse a b" the b is left over and
  // reported as a stray word.
  app.add_option("--refuse", o.run.refuse, "the service manager refuses NAME (repeatable)")
      ->type_name("NAME")
      ->allow_extra_args(false)
      ->check([](const std::string& v) {
        return v.empty() ? std::string("a service name, not an empty one") : std::string();
      });
  // An empty DIR is refused, so an empty sdmcDir after the parse means that the option was not
  // given.
  addValue(app, "--sdmc", "DIR",
           "the SD card's contents: this host folder (made when missing), which keeps what the "
           "app writes; no path the app names leads out of it",
           text(o.run.sdmcDir))
      ->default_str("an empty folder made for the run and removed at its end");
  addValue(app, "--sdmc-size", "N",
           "the SD card's capacity in bytes (at most 1 TiB); what it has free is this less the "
           "sizes of the files on it",
           [&o](const std::string& v) {
             const auto n = parseNumber(v, kLargestCard);
             if (n) o.run.sdmcSize = *n;
             return n.has_value();
           })
      ->default_str(hex(o.run.sdmcSize));
  addValue(app, "--seed", "N", "seed for the simulator's random choices",
           [&o](const std::string& v) {
             const auto n = parseNumber(v, UINT64_MAX);
             if (n) o.run.seed = *n;
             return n.has_value();
           })
      ->default_str(std::to_string(o.run.seed));

  try {
    std::reverse(words.begin(), words.end());  // CLI11 takes its words last first
    app.parse(words);
  } catch (const CLI::CallForHelp&) {
    // The help must be caught first: CallForHelp is itself a ParseError, and the clause below
    // would report it as an error.
    line.kind = CommandLine::Kind::Help;
    line.text = app.help();
    return line;
  } catch (const CLI::ParseError& e) {
    line.text = e.what();
    return line;
  }
  if (const auto stray = app.remaining(); !stray.empty()) {
    line.text = strayWordError(program, stray.front());
    return line;
  }
  // Only the loader fills the parameter block: a plain process gets neither values nor
  // arguments, and silently dropping them would hide the mistake.
  if (o.run.plain && (argsGiven || blockValueGiven)) {
    line.text =
        "--plain starts without a parameter block: it takes no -- ARGS, --heap, --linear-heap, "
        "--appid or --runflags";
    return line;
  }
  // Counts are tested, not values, so "--scale 2" without --window is refused although 2 is the
  // default.
  if (!o.window && (scale->count() > 0 || capture->count() > 0)) {
    line.text = std::string(scale->count() ? "--scale" : "--window-capture") +
                " is about the window: it needs --window";
    return line;
  }
  // Done only once the checks above have passed, so a command line they refuse creates no folder.
  if (!o.run.sdmcDir.empty()) {
    line.text = prepareCardFolder(o.run.sdmcDir);
    if (!line.text.empty()) return line;
  }
  if (o.window) o.run.realtime = true;
  // The check needs the final model and both heap sizes, so it cannot run in the option callbacks.
  // A plain process is handed no heap sizes and skips it.
  if (!o.run.plain) {
    line.text = checkHeaps(o.run);
    if (!line.text.empty()) return line;
  }
  line.kind = CommandLine::Kind::Run;
  return line;
}

}  // namespace quill::sim
