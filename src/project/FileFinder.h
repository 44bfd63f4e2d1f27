#pragma once
// Walks a folder and its subfolders: each folder is announced before its
// files, its files are reported before its subfolders are visited, entries
// come in the order the file system lists them, and names beginning with "."
// are never reported or entered.
//
// The folders are listed by a second thread that runs a little ahead of the
// reports; every event is still raised on the thread that called Search, in
// the walk's order.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessaly {

enum TFileAttribute : unsigned {
    ffNormal = 1,
    ffArchive = 2,
    ffReadonly = 4,
    ffHidden = 8,
    ffSystem = 16,
    ffDirectory = 32
};
using TFileAttributes = unsigned;

class EFindFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TFileInfo {
    std::string Name;
    TFileAttributes Attr = 0; // the entry's own attributes (ffNormal when none)
    // Size and modification time, read with the listing when the attribute
    // filter needs the entry's status, when the listing could not tell a
    // file from a folder, or when WantsTime asked for them (HasStatus);
    // otherwise the reader asks the file system itself.
    bool HasStatus = false;
    // The listing did not say the entry is a plain file or folder: it may be
    // a link.
    bool MaybeLink = false;
    std::int64_t Size = 0;
    std::time_t Time = 0;
    // The listed folder, open while the entry is being reported (-1 otherwise):
    // a status read relative to it skips walking the whole path again.
    int FolderFd = -1;
};

// The entry's modification time: the one read with the listing, or else asked
// of the file system now; nullopt when it cannot be read.
std::optional<std::time_t> EntryTime(const TFileInfo& info);

class TFileFinder {
  public:
    using TFoundEvent =
        std::function<void(TFileFinder& sender, const std::string& folder, const TFileInfo& info)>;
    using TNewFolderEvent =
        std::function<void(TFileFinder& sender, const std::string& folder, bool& ignoreFolder)>;
    // A folder that could not be listed, with the system's reason.
    using TFolderErrorEvent =
        std::function<void(TFileFinder& sender, const std::string& folder, const std::string& why)>;

    TFileAttributes Attributes = ffNormal | ffArchive | ffReadonly | ffHidden | ffSystem;
    bool Subfolders = true;
    TFoundEvent OnFound;
    TNewFolderEvent OnNewFolder;
    TFolderErrorEvent OnFolderError;
    // Whether a file of this name will need its modification time: such
    // files get their status with the walk, spread over both threads. Called
    // on either thread, so it must only read what stays put during the walk.
    std::function<bool(std::string_view name)> WantsTime;

    const std::string& Filename() const { return m_Filename; }
    // A bare name mask; a folder part raises EFindFileError.
    void SetFilename(const std::string& mask);
    const std::string& Location() const { return m_Location; }
    // A folder that exists, or empty for the current folder; raises
    // EFindFileError otherwise. A trailing "/" is dropped (but "/" stays).
    void SetLocation(const std::string& folder);

    // Runs the whole walk; returns when done or stopped.
    void Search();
    // Asks a running walk to stop after the current entry.
    void Stop() { m_Stopped = true; }
    bool Stopped() const { return m_Stopped; }
    // The folder being announced or listed, open (-1 when it could not be
    // opened); entries are read relative to it, so a path longer than the
    // system's limit is no obstacle.
    int CurrentFolderFd() const;
    // Whether the current folder was entered through an entry that may be a
    // link (the walk's starting folder is not).
    bool CurrentFolderMaybeLink() const;
    // Whether the current folder's listing holds name as a file (a link is
    // taken as what it leads to); nullopt when the folder could not be
    // listed.
    std::optional<bool> CurrentFolderHasFile(std::string_view name) const;

    struct TListedFolder;
    class TLister;

  private:
    bool MatchesMask(const std::string& name) const;
    std::string m_Filename = "*.*";
    std::string m_Location;
    std::string m_Mask;
    std::atomic<bool> m_Stopped = false;
    std::shared_ptr<TListedFolder> m_Current;
};

} // namespace tessaly
