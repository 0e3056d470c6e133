// The card's names as FAT has them, on a host folder.
//
// Case: a name keeps the case it was made with, but finding a name ignores case, so "Case.TXT"
// is found as "case.txt" and the two can never stand side by side. The host's file system may
// tell case apart; findEntry finds the entry a card name means whatever its case.
//
// Length: a card name holds up to 255 UTF-16 units, which may take up to 765 bytes of UTF-8,
// while a host name holds 255 bytes (NAME_MAX). A name that does not fit is kept under a host
// name of its own, its first bytes, a ':' and a hash of its folded units, and its full name in
// a small file beside the entry, named as the entry with ":name" added. No card name holds a
// ':', so neither host name can ever be a card name, and listings leave both out but for the
// full name they show. A name that fits is its own host name, so a --sdmc folder stays as
// readable as any folder.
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

// The host name a new entry named `name` takes: `name` itself when it fits the host.
std::string hostNameFor(const std::string& name);
bool isLongHostName(std::string_view host);
// The file beside a long name's entry that keeps its full name; files of this form are the
// card's own bookkeeping and count for no room on it.
std::string fullNameFileOf(std::string_view host);
bool isFullNameFile(std::string_view host);

// The card name of the entry `host` of the directory `dir`: the host name itself, or for a long
// one the name kept beside it. False when the entry is none the card can name.
bool cardNameOf(int dir, const char* host, std::string& name);
// Keeps the full `name` of the long host name `host` beside it in `dir` (0, or an errno value),
// and drops it again.
int keepFullName(int dir, std::string_view host, const std::string& name);
void dropFullName(int dir, std::string_view host);

}  // namespace quill::sim
