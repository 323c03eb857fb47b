// A file written whole or not at all: the bytes go into an unnamed file
// (O_TMPFILE) in the target's folder, are synced, and only then get the
// target's name. A kill at any moment leaves the target as it was or whole,
// and nothing beside it, but for one moment when an existing target is
// replaced (see WriteFileAtomically).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace trv::platform {

// Why no file could be written in the folder of `file`, or empty (the
// folder is missing, is read-only or full, or `file` is a folder). Leaves
// nothing behind.
std::string AtomicTargetError(const std::filesystem::path& file);

// Makes `file` hold exactly `body`, with the mode a new file gets (0666 less
// the umask). When `file` does not exist the synced unnamed file is linked
// in under its name (linkat). When it does, the synced file is linked under
// a temporary name beside it (".NAME.PID.N.tmp", a name DOS never shows)
// and renamed over it at once: the only moment at which a kill leaves a
// file behind. Where the file system has no unnamed files, the temporary
// name is made first and written. Throws std::runtime_error with "cannot
// write " + `what` + " " + file + ": " + the reason.
void WriteFileAtomically(const std::filesystem::path& file, std::string_view body,
                         const std::string& what);

}  // namespace trv::platform
