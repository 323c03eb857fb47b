// A file of a folder volume, and the replacement of a hard-linked one.
#pragma once

#include <memory>
#include <string>

#include "platform/folder/folder_io.h"
#include "platform/volume.h"

namespace trv::platform::dos {

// The open file `fd` as a volume's file; every write of a file on a
// write-protected disk fails.
std::unique_ptr<VolumeFile> MakeFolderFile(Fd fd, bool write_protected);

// A file opened for output that has other names (hard links) is not
// written through, which would change it under every name: a new file
// takes its name (renamed over it in its folder `dir`), with its bytes unless
// `truncate`, and `fd` becomes the new file's. Otherwise `truncate` cuts
// the file to length 0.
int ReplaceIfLinked(int dir, const std::string& name, bool truncate, Fd& fd);

}  // namespace trv::platform::dos
