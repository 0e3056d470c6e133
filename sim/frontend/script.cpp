/*
 * Turns script text into a list of events that are ready to run. Each line is split into words,
 * its frame number is read, and the rest goes to the verb's row in the table, whose prepare
 * function checks the words and returns the action stored in the event. The first problem stops
 * the reading, and its reason travels up through an error string to which parseScript adds the
 * script's name and the line. A single event without a frame takes the same path from the verb on.
 * The warnings about unseen input come from a second pass over the finished events, using only
 * their frames and texts.
 */
#include "sim/frontend/script.h"

#include <cctype>
#include <fstream>
#include <iostream>
#include <span>
#include <sstream>
#include <utility>

#include "sim/frontend/number.h"

namespace quill::sim {

// The index is not checked here. parseVerb compares the word count with the verb's limits before
// prepare runs, so a prepare function may read its first minWords words without asking for the
// size.
std::optional<uint64_t> VerbWords::number(size_t i, uint64_t max) {
  auto n = parseNumber(words_[i], max);
  if (!n) refuse("bad number '" + words_[i] + "' (0 to " + std::to_string(max) + ")");
  return n;
}

std::optional<std::string> VerbWords::quoted(size_t i) const {
  const std::string& word = words_[i];
  if (word.size() < 2 || word.front() != '"') return std::nullopt;
  std::string text;
  // Stops before the closing quote. A backslash is skipped and the character after it taken as it
  // is, so "a\"b" in the script gives a"b.
  for (size_t k = 1; k + 1 < word.size(); ++k) {
    if (word[k] == '\\') ++k;
    text += word[k];
  }
  return text;
}

std::optional<int64_t> VerbWords::signedNumber(size_t i, int64_t reach) {
  const std::string& word = words_[i];
  const bool negative = !word.empty() && word[0] == '-';
  // The sign is taken off first, so the limit applies to the magnitude: with a reach of 100, -100
  // passes and -101 is refused. The reach must not be negative, since it is cast to unsigned.
  const auto n = parseNumber(negative ? word.substr(1) : word, static_cast<uint64_t>(reach));
  if (!n) {
    refuse("bad number '" + word + "' (-" + std::to_string(reach) + " to " + std::to_string(reach) +
           ")");
    return std::nullopt;
  }
  return negative ? -static_cast<int64_t>(*n) : static_cast<int64_t>(*n);
}

void VerbWords::refuse(std::string why) {
  if (refusal_.empty()) refusal_ = std::move(why);
}

namespace {

const Verb* findVerb(const std::string& name) {
  for (const Verb& v : scriptVerbs()) {
    if (v.name == name) return &v;
  }
  return nullptr;
}

std::string verbList() {
  std::string list;
  for (const Verb& v : scriptVerbs()) list += (list.empty() ? "" : ", ") + std::string(v.name);
  return list;
}

std::string usage(const Verb& v) {
  return std::string(v.name) + (v.words.empty() ? "" : " ") + std::string(v.words);
}

// The event of a verb (words[0]) and its words, or the reason it is refused.
std::optional<ScriptEvent> parseVerb(std::span<const std::string> words, std::string& error) {
  // Needs at least one word; both callers turn away an empty list before this.
  const Verb* verb = findVerb(words[0]);
  if (!verb) {
    error = "unknown verb '" + words[0] + "' (verbs: " + verbList() + ")";
    return std::nullopt;
  }
  VerbWords rest({words.begin() + 1, words.end()});
  if (rest.size() < verb->minWords || rest.size() > verb->maxWords) {
    error =
        "'" + usage(*verb) + "' takes " +
        (verb->maxWords == 0 ? std::string("no words") : "the words " + std::string(verb->words));
    return std::nullopt;
  }
  // An action comes back even when the words were refused, so the refusal has to be looked at
  // before the action is used.
  EventAction action = verb->prepare(rest);
  if (!rest.refusal().empty()) {
    error = std::string(verb->name) + ": " + rest.refusal();
    return std::nullopt;
  }
  // The text is rebuilt from the words, with single blanks between them and quotes kept as
  // written: "12 press  A  # jump" gives "press A". StartedThisFrame later reads the verb and the
  // keys back from it.
  std::string text = words[0];
  for (size_t i = 0; i < rest.size(); ++i) text += " " + rest[i];
  return ScriptEvent{0, 0, std::move(text), std::move(action), verb->readsScreens};
}

// The line's words: runs of non-blanks, or a quoted text ("..." holding \" and \\) kept as
// written; a '#' outside a quoted text starts a comment. Nothing, with `error` set, when a
// quoted text does not end.
std::optional<std::vector<std::string>> splitWords(const std::string& text, std::string& error) {
  std::vector<std::string> words;
  for (size_t i = 0; i < text.size();) {
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    if (text[i] == '#') break;
    size_t end = i;
    if (text[i] == '"') {
      for (++end; end < text.size() && text[end] != '"'; ++end)
        if (text[end] == '\\') ++end;
      // Not a plain equality test, because a backslash at the very end of the line moves the index
      // past the end of the text.
      if (end >= text.size()) {
        error = "a quoted text without its closing '\"'";
        return std::nullopt;
      }
      // The closing quote stays in the word, since VerbWords::quoted tells a quoted text from a
      // bare word by its quotes.
      ++end;
    } else {
      while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    }
    words.push_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}

// One line's event, or the reason it is refused.
std::optional<ScriptEvent> parseLine(const std::vector<std::string>& words, int line,
                                     std::string& error) {
  const auto frame = parseNumber(words[0], UINT32_MAX);
  if (!frame) {
    error = "bad frame number '" + words[0] + "'";
    return std::nullopt;
  }
  if (words.size() < 2) {
    error = "frame " + words[0] + " has no verb";
    return std::nullopt;
  }
  auto event = parseVerb(std::span(words).subspan(1), error);
  if (event) {
    event->frame = *frame;
    event->line = line;
  }
  return event;
}

}  // namespace

std::optional<Script> parseScript(std::istream& in, const std::string& name, std::string& error) {
  Script script;
  std::string text;
  int previousLine = 0;
  for (int line = 1; std::getline(in, text); ++line) {
    std::string why;
    const auto words = splitWords(text, why);
    if (words && words->empty()) continue;
    auto event = words ? parseLine(*words, line, why) : std::nullopt;
    // Equal frames are allowed and keep the order of their lines. Only a smaller frame than the
    // last stored event's is refused.
    if (event && !script.events.empty() && event->frame < script.events.back().frame) {
      why = "frame " + std::to_string(event->frame) + " comes after frame " +
            std::to_string(script.events.back().frame) + " of line " +
            std::to_string(previousLine) + ": frames never decrease";
      event.reset();
    }
    if (!event) {
      error = name + ":" + std::to_string(line) + ": " + why;
      return std::nullopt;
    }
    script.events.push_back(std::move(*event));
    previousLine = line;
  }
  // The loop ends in the same way at the end of the input and on a read error, so only this test
  // keeps a half-read script from passing as a whole one.
  if (in.bad()) {
    error = name + ": cannot read the script";
    return std::nullopt;
  }
  return script;
}

std::optional<ScriptEvent> parseEvent(const std::string& line, std::string& error) {
  const auto words = splitWords(line, error);
  if (!words) return std::nullopt;
  if (words->empty()) {
    error = "no verb";
    return std::nullopt;
  }
  return parseVerb(*words, error);
}

bool StartedThisFrame::endsStarted(const std::string& text) {
  std::istringstream words(text);
  std::string verb;
  words >> verb;
  if (verb == "untouch") return touched_;
  // The first move in a frame returns false and is remembered; every later one returns true,
  // because it replaces a position that was not yet sampled.
  if (verb == "circle") return std::exchange(circleMoved_, true);
  if (verb == "touch") touched_ = true;
  for (std::string key; words >> key;) {
    // One matching key is enough: after "press A B", "release B" returns true in the same frame.
    if (verb == "release" && pressed_.contains(key)) return true;
    if (verb == "press") pressed_.insert(key);
  }
  return false;
}

std::vector<std::string> unseenInputWarnings(const Script& script, const std::string& name) {
  std::vector<std::string> warnings;
  std::optional<uint64_t> frame;
  StartedThisFrame started;
  for (const ScriptEvent& event : script.events) {
    // Starts afresh at each new frame, so a press in frame 10 released in frame 11 gives no
    // warning. The empty optional makes the first event count as a new frame even when its number
    // is 0.
    if (event.frame != frame) started = {};
    frame = event.frame;
    if (started.endsStarted(event.text)) {
      warnings.push_back(name + ":" + std::to_string(event.line) + ": '" + event.text +
                         "' ends in frame " + std::to_string(event.frame) +
                         " what the same frame started, so the app never sees it (end it a "
                         "frame later)");
    }
  }
  return warnings;
}

std::optional<Script> loadScript(const std::string& path, std::string& error) {
  if (path == "-") return parseScript(std::cin, "standard input", error);
  std::ifstream file(path);
  if (!file) {
    error = "cannot read the script " + path;
    return std::nullopt;
  }
  return parseScript(file, path, error);
}

}  // namespace quill::sim
