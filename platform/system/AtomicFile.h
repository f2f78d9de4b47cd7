// Files replaced whole: written beside their place and renamed over it, so that a reader sees
// the old content or the new, never a part, however the writer ends.
#pragma once

#include <string>

// Writes the whole content to path through a temporary file in the same folder and a rename,
// creating the folder when it is missing. mode applies to a new file. A symbolic link at path
// stays a link: the file it points at is replaced. Returns false with errno set.
// Every write first removes what earlier saves of the same file left behind when they were
// killed half way: our own temporary files of it, untouched for ten minutes.
bool ReplaceFileAtomically(const std::string& path, const std::string& content, unsigned mode = 0644);
// The same for a file that only its owner may read: always mode 0600, and nothing but a
// regular file at path is replaced: a symbolic link is refused (ELOOP) rather than written
// through, a folder (EISDIR) or any other kind (ENotRegularFile) is left alone.
bool ReplacePrivateFileAtomically(const std::string& path, const std::string& content);
