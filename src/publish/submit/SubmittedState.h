#pragma once
// What a profile last submitted and had accepted: each address with its
// lastmod, one small file per profile in the XDG state folder, so the next
// submission sends only what is new or changed.
#include <map>
#include <string>

namespace tessaly {

// address -> lastmod as submitted.
using SubmittedPages = std::map<std::string, std::string>;

// $XDG_STATE_HOME/Tessaly/indexnow/ (else ~/.local/state/...).
std::string SubmittedFolder();
// The file for a profile (its path; a website address for one never saved).
std::string SubmittedFile(const std::string& profileKey);
// What the file holds; nothing for a file that is missing or cannot be read.
SubmittedPages ReadSubmitted(const std::string& file);
// Replaces the file atomically; raises EFileError.
void WriteSubmitted(const std::string& file, const SubmittedPages& pages);

} // namespace tessaly
