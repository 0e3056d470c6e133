// The input timeline (--script): one event per line, "FRAME VERB WORDS...", FRAME counting
// vertical blanks since the start and never decreasing; a word in quotes ("two words") is one
// word; "#" outside quotes starts a comment, blank lines are skipped. The whole script is read and
// checked before anything runs: an unknown verb, a bad number or a decreasing frame is an error
// that names its line.
//
// Each verb is one row of the table in script_verbs.cpp: its name, the words it takes, and a
// prepare function that checks them and returns the action to run when the frame comes.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quill::sim {

struct Hardware;

// What an event can do when its frame comes: at that vertical blank, with the kernel lock held.
class EventContext {
 public:
  virtual ~EventContext() = default;
  virtual uint64_t frame() const = 0;
  virtual Hardware& hardware() = 0;
  // Asks the app to close, as the system does (and --frames).
  virtual void requestClose() = 0;
  // Ends the run: the event could not be carried out.
  virtual void fail(int status, const std::string& message) = 0;
};

using EventAction = std::function<void(EventContext&)>;

// The words that follow a verb on its line, for the verb's prepare function to read.
class VerbWords {
 public:
  explicit VerbWords(std::vector<std::string> words) : words_(std::move(words)) {}

  size_t size() const { return words_.size(); }
  const std::string& operator[](size_t i) const { return words_[i]; }
  // Word i as a number from 0 to `max` (decimal, or hexadecimal after 0x); nothing, with the
  // word refused, when it is not one.
  std::optional<uint64_t> number(size_t i, uint64_t max);
  // Word i's text when it is a quoted text ("...", where \" stands for a quote and \\ for a
  // backslash); nothing when it is a bare word.
  std::optional<std::string> quoted(size_t i) const;
  // Word i as a number from -`reach` to `reach`, with an optional leading minus.
  std::optional<int64_t> signedNumber(size_t i, int64_t reach);
  // Refuses the words, saying why; the first refusal counts.
  void refuse(std::string why);
  const std::string& refusal() const { return refusal_; }

 private:
  std::vector<std::string> words_;
  std::string refusal_;
};

struct Verb {
  std::string_view name;
  std::string_view words;  // the words it takes, as errors show them ("FILE", "X Y", "")
  size_t minWords;
  size_t maxWords;
  // Checks the words and returns the action; after words.refuse() what it returns is unused.
  EventAction (*prepare)(VerbWords& words);
  bool readsScreens = false;  // its action looks at what the screens show
};

// Every verb a script may use (script_verbs.cpp).
std::span<const Verb> scriptVerbs();

struct ScriptEvent {
  uint64_t frame;
  int line;
  std::string text;  // the verb and its words, as the trace shows the event
  EventAction action;
  bool readsScreens = false;
};

// Events in the order they are delivered: by frame, then by line.
struct Script {
  std::vector<ScriptEvent> events;
};

// Reads and checks the whole script; `name` names it in errors. On the first error returns
// nothing and sets `error` to "NAME:LINE: what is wrong".
std::optional<Script> parseScript(std::istream& in, const std::string& name, std::string& error);

// One event's line without its frame, "VERB WORDS..." (as the window sends them); its frame
// and line are 0. On error returns nothing and sets `error` to what is wrong.
std::optional<ScriptEvent> parseEvent(const std::string& line, std::string& error);

// The script in the file at `path`, or on standard input for "-".
std::optional<Script> loadScript(const std::string& path, std::string& error);

// What the events of one vertical blank started, fed in order: the buttons pressed, whether
// the stylus went down and whether the circle pad moved. The input is sampled once per
// vertical blank, after its events, so an event that ends what the same vertical blank started
// (or moves the circle pad again) makes it reach no sample.
class StartedThisFrame {
 public:
  // Notes what `text` ("VERB WORDS...") starts; true, noting nothing, when it releases a
  // button pressed, lifts a stylus put down or moves a circle pad moved before it in the same
  // vertical blank.
  bool endsStarted(const std::string& text);

 private:
  std::set<std::string> pressed_;
  bool touched_ = false;
  bool circleMoved_ = false;
};

// One warning per event of the script that ends, in the same frame, a press or a touch the
// app will therefore never see: "NAME:LINE: ...".
std::vector<std::string> unseenInputWarnings(const Script& script, const std::string& name);

}  // namespace quill::sim
