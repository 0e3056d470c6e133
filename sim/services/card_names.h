// The card's names as FAT has them: a name keeps the case it was made with, but finding a name
// ignores case, so "Case.TXT" is found as "case.txt" and the two can never stand side by side.
// The host folder's file system may tell case apart; these helpers find the entry of a host
// directory that a card name means there.
#pragma once

#include <string>
#include <string_view>

namespace quill::sim {

// Whether two card names (UTF-8) are one name to the card: equal once every character is case
// folded (Unicode's simple case folding, for the Basic Multilingual Plane that long FAT names
// are made of).
bool sameCardName(std::string_view a, std::string_view b);

// The host name of the entry of the directory `dir` that the card name `name` means: the entry
// of that very name when there is one, else one whose name is the same to the card. False
// when there is none (`hostName` is then `name`, the name a new entry takes).
bool findEntry(int dir, const std::string& name, std::string& hostName);

}  // namespace quill::sim
