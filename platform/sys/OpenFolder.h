#pragma once
// A folder opened once, and the files and folders below it reached through
// its descriptor. Folders that other users may write (a shared data folder, a
// backup folder on a share, letter and form folders) are looked up by path
// only to open them; below them every make, open, list, mode change, move and
// removal goes through an open folder, so an entry swapped for a link after a
// check is never walked through. No Qt here: the table engine uses it too.
//
// Failures return false, -1 or a folder that is not ok(), with errno set
// (ELOOP for a link where a folder or file was expected, EINVAL for an entry
// that is not of the kind asked for, EPERM for one of another owner).
#include <sys/stat.h>

#include <string>
#include <vector>

namespace sys {

class OpenFolder {
 public:
  OpenFolder() = default;
  ~OpenFolder();
  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&& other) noexcept;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  // Opening a folder by its path: the path is walked step by step from "/"
  // (from the current folder when it is relative), each step opened without
  // following a link. A link at any step is followed only when the link
  // itself belongs to the effective user or to the system (root), judged on
  // the very entry looked at (its own owner, its own text), never because of
  // who owns the folder holding it: another member of a group-writable folder
  // may replace that folder by one of their own. The link's text is walked
  // by the same rule (a relative one from the folder holding the link, an
  // absolute one from "/"), at most 40 links in all. A link of anyone else is
  // not followed: the open fails with ELOOP and refusedLink() names it. The
  // links of /proc (a process's descriptors, "self") are followed by the
  // kernel, so "/proc/self/fd/N/..." reaches the folder held open as N.
  //
  // Opens the folder `path`, whose last step must be a real folder, not a
  // link (ELOOP, whoever owns it).
  static OpenFolder open(const std::string& path);
  // Opens the folder `path` as it was set up, for a folder the user named
  // (the data folder alias, a backup folder, a letter or form folder the
  // shared tables name), opened once and then worked below only through the
  // descriptor; a link at its last step is followed by the rule above too.
  static OpenFolder openFollowing(const std::string& path);
  // The same for `path` in the open folder `from` (a relative path is walked
  // from it, never from its name; "." is `from` itself).
  static OpenFolder openFollowing(const OpenFolder& from, const std::string& path);
  // Opens the folder `path` as openFollowing does, first making it and the
  // folders above it that are missing (mkdirat in the folder above, opened
  // by the same rule; `mode` as mkdir takes it, the umask applies).
  static OpenFolder makePath(const std::string& path, mode_t mode = 0777);
  // Takes over the open folder descriptor `fd` (closed with the object),
  // named `path` in messages.
  static OpenFolder adopt(int fd, std::string path) { return OpenFolder(fd, std::move(path)); }
  // After open or openFollowing failed in this thread with ELOOP: the link
  // it refused as another user's (its path as walked), else empty.
  static std::string refusedLink();
  // Why the last open or openFollowing of this thread failed with `err`,
  // for a message: which link of another user it refused, else the
  // system's text for `err`.
  static std::string whyNotOpened(int err);

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The path it was opened by, for messages and for callers that must hand
  // a path to a library; never looked up again by this class.
  const std::string& path() const { return path_; }
  // `name` joined to path(), for messages.
  std::string pathOf(const std::string& name) const;
  // Where the folder really is now, read from the descriptor.
  std::string realPath() const;

  // The folder's own status; false when it cannot be read.
  bool status(struct stat& st) const;
  // A real folder owned by the effective user.
  bool isMine() const;
  // Owned by the effective user with no rights for the group or others.
  bool isPrivate() const;
  bool setMode(mode_t mode) const;   // fchmod
  bool sync() const;                 // fsync of the folder's entries

  // The status of the entry `name` itself (a link is not followed).
  bool entryStatus(const std::string& name, struct stat& st) const;
  // Whether the entry `name` itself is the file or folder the descriptor
  // `fd` is open on: another user of a shared folder may have renamed it and
  // put something else in its place.
  bool entryIs(const std::string& name, int fd) const;
  // What the link `name` in this folder names, when the link itself (judged
  // on its own inode) is the effective user's or the system's, as the rule
  // above follows it; empty with errno set otherwise (EPERM for a link of
  // anyone else, EINVAL when the entry is no link).
  std::string ownLinkTarget(const std::string& name) const;
  // Whether `path` (its last step not followed) leads to this folder: for a
  // library that must be handed a path to it.
  bool reachedBy(const std::string& path) const;
  bool exists(const std::string& name) const;
  // The names in the folder, without "." and "..", in no set order.
  std::vector<std::string> list() const;
  // The same with each entry's kind as the listing gives it (DT_REG,
  // DT_DIR, DT_LNK, ...; DT_UNKNOWN where the file system does not say).
  struct Entry {
    std::string name;
    unsigned char type;
  };
  std::vector<Entry> entries() const;

  // The same folder, opened once more (a descriptor of its own).
  OpenFolder duplicate() const;
  // The folder `name` directly inside this one, not through a link.
  OpenFolder child(const std::string& name) const;
  // A new folder `name` (mkdirat, `mode`), opened.
  OpenFolder makeFolder(const std::string& name, mode_t mode = 0700) const;
  // A new folder named `prefix` and six random letters and digits, 0700,
  // opened; its name in `name`.
  OpenFolder makeWorkFolder(const std::string& prefix, std::string* name = nullptr) const;

  // A new file `name`, made exclusively (never over an entry that is there,
  // never through a link), opened read-write, close-on-exec.
  int createFile(const std::string& name, mode_t mode = 0600) const;
  // A new file named `prefix` and six random letters and digits, as
  // createFile makes it, marked as in use by this run (markFileInUse) while
  // a descriptor of it stays open; its name in `name`.
  int createWorkFile(const std::string& prefix, std::string* name, mode_t mode = 0600) const;
  // Opens the regular file `name` (`flags` of open(2) without O_CREAT),
  // never through a link and never blocking on a FIFO or device; with
  // `mineOnly`, only a file of the effective user.
  int openRegular(const std::string& name, int flags, bool mineOnly = false) const;

  // Renames `name` to `toName` in the open folder `to` (which may be this
  // one). With `noReplace` an existing `toName` is never replaced (EEXIST).
  bool rename(const std::string& name, const OpenFolder& to, const std::string& toName, bool noReplace = false) const;
  // Removes the entry `name` when it is not a folder (a link is removed
  // itself, never what it points to); with `regularOnly`, only a regular
  // file.
  bool removeFile(const std::string& name, bool regularOnly = true) const;
  // Renames the entry `name` itself (whatever it is) to a new name beside it,
  // "NAME.moved-XXXXXX", never over another entry (on a file system without
  // a no-replace rename, a share, a plain rename to that random name): for
  // something another user put under a name this program needs. Its new
  // name in `movedTo`.
  bool moveAside(const std::string& name, std::string* movedTo = nullptr) const;
  // Removes the folder `name` with everything in it, walking down by
  // descriptor: a link met anywhere is removed itself, and an entry swapped
  // for a link during the walk is never followed.
  bool removeTree(const std::string& name) const;
  // Removes the folder `name` and everything in it only when it is a work
  // folder of this user's (a real folder, owned, private); else leaves it
  // and returns false. With `made` (the folder a run made and holds open):
  // that folder is emptied, and `name` removed only while it still is that
  // very folder, never another folder of the user's given its name.
  bool removeWorkFolder(const std::string& name) const;
  bool removeWorkFolder(const std::string& name, const OpenFolder& made) const;

  // Marks this (work) folder as in use by the run that holds the returned
  // descriptor: a file ".in-use" made in it and locked (an open-file-
  // description lock, seen by every machine that shares the folder's locks).
  // A mark that is not a file of the user's with one name only (a hard link
  // to some other file) is refused. Keep the descriptor open while the run
  // lasts; -1 on failure.
  int markInUse() const;
  // Whether the folder `name` in this one is a work folder whose run still
  // goes on: its mark is locked by another open file description. A folder
  // without a mark counts as in use while it is younger than `graceSeconds`
  // (it may be one being made).
  bool workFolderInUse(const std::string& name, int graceSeconds = 60) const;
  // Whether the work file `name` (made by createWorkFile) belongs to a run
  // that still goes on, on this machine or another sharing the folder: a
  // lock is held on it (its mark, or the table engine's own). False when it
  // cannot be opened as a regular file. Never ask it of a file this process
  // has open: closing the look's descriptor drops the process's own
  // record locks on that file.
  bool workFileInUse(const std::string& name) const;
  // Whether the work file `name`, whose name gives the process `pid`, was
  // left by a run that has ended: that process is gone from this machine
  // and no lock is held on the file (its mark, or the table engine's own),
  // which every machine sharing the folder sees. A journal the engine keeps
  // beside such a file ("NAME-journal") is judged by that file while it is
  // there. A file of this process's is never judged ended (nor opened to
  // look: closing the look would drop the engine's locks on it).
  bool workFileEnded(const std::string& name, long pid) const;
  static constexpr const char* kInUseName = ".in-use";

 private:
  OpenFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

// Marks the work file open as `fd` (for writing) as in use by this run: an
// open-file-description lock on one byte far past any data, which every
// machine sharing the folder's locks sees and which the table engine's own
// locks never meet. It lasts while any descriptor of that open file does.
// createWorkFile marks what it makes; a file made otherwise may be marked
// with this. False when the lock cannot be taken.
bool markFileInUse(int fd);
// Whether another open file holds a lock on the file open as `fd` (its mark
// or any other); true when that cannot be told.
bool fileInUse(int fd);

// Where the file or folder open as `fd` is now, read from the descriptor
// (it follows a rename; a removed file's ends in " (deleted)"); empty when
// it cannot be read.
std::string pathOfDescriptor(int fd);

// Writes all `size` bytes to `fd`, going on after a short write. False, with
// errno set (ENOSPC when the disk takes nothing more), when it cannot.
bool writeAll(int fd, const void* data, size_t size);
// Copies what `in` holds from where it stands to its end into `out`. False,
// with errno set, when a read or a write fails (ENOSPC or EDQUOT when the
// disk takes nothing more).
bool copyAll(int in, int out);

namespace testing {
// Tests only: from now on the copies copyAll makes take at most `bytes` more
// in all, as on a disk with that much room left: a copy past it is cut short
// there and fails with ENOSPC. A negative number (as at the start) leaves
// the room to the disk.
void setCopyRoom(long long bytes);
// How many copies found no room left since setCopyRoom.
int copiesWithoutRoom();
}  // namespace testing

// The start of this process's work names for a file `name` made for
// `purpose` (".NAME.purpose-PID-"; createWorkFile adds six random letters and
// digits): the next start knows the leftovers of a process that ended by it.
std::string workNamePrefix(const std::string& name, const std::string& purpose);

// The process id a work name gives: ".NAME.purpose-PID-XXXXXX" as
// workNamePrefix and createWorkFile make it, the older ".NAME.purpose-PID",
// either with the "-journal" the table engine keeps beside a table made so
// (`purpose` in lower-case letters). NAME goes to `file`. 0 for any other
// name.
long workNamePid(const std::string& name, std::string* file = nullptr);

// Whether `name` is one step of a path: not empty, not "." or "..", no "/".
bool plainName(const std::string& name);

// Splits `path` into its folder and its last step ("." for a bare name).
void splitPath(const std::string& path, std::string& folder, std::string& name);

}  // namespace sys
