// Replacing a file whole: the new bytes go to a file beside it that is then
// renamed over it, so a crash or a full disk leaves the old file as it was.
#pragma once
#include <string>
#include <sys/types.h>

namespace scores {

// Called once the temporary file is complete and on disk, before the rename
using AtomicWriteHook = void (*)(const std::string& temporaryPath);

// False when the file could not be replaced (nothing changed then). A link
// at the path is written through to its target; a file without write
// permission is left as it is; an existing file keeps its permissions and a
// new one gets newFileMode (less the umask); temporary files
// ("<path>.tmp.<pid>") left by writers that died are removed.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, mode_t newFileMode = 0666,
                         AtomicWriteHook beforeRename = nullptr);

// The folder part of a path ("." for a bare name)
std::string FolderOf(const std::string& path);

} // namespace scores
