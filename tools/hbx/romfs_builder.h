// The read-only file system an app carries (RomFS), built from a host directory as the level-3
// image a .hbx embeds. Its layout is written down where the runtime reads it
// (source/romfs/romfs_image.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::tool {

// The image of everything under `directory` (regular files and directories; links are
// followed); nothing, with `error`, when it cannot be read.
std::optional<std::vector<uint8_t>> buildRomfs(const std::string& directory, std::string& error);

}  // namespace quill::tool
