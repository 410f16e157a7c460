#pragma once
// The folders the engine keeps its files in, each opened once for the
// process and then reached only through its descriptor.
//
// A data folder may be shared with other users, who can replace any entry
// of it (the folder's own name included) with a link at any moment. SQLite
// is never handed such a path to look up again: every table, journal and
// work file is opened as "/proc/self/fd/N/NAME", N the descriptor of its
// folder, through a VFS over the unix one that takes such a name as given
// (the unix VFS turns links in a name into a path, which would reach the
// folder by its name again). The engine keeps the paths it was given as its
// keys and in its messages; they are translated only where a file is opened.
//
// Engine internal.
#include "platform/sys/OpenFolder.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace dbe::detail {

class Folder {
 public:
  // The folder open as `fd` (taken over), named `path`; `real` is the name
  // the engine knows it by, where the descriptor is now when not given.
  Folder(int fd, std::string path, std::string real = {});
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  int fd() const { return dir_.fd(); }
  // The path it was named by, for messages.
  const std::string& path() const { return path_; }
  // Where it was when it was opened (read from the descriptor): the name the
  // engine knows it by.
  const std::string& realPath() const { return real_; }
  // Where it is now, read from the descriptor (empty when that cannot be
  // read), for messages.
  std::string whereNow() const { return dir_.realPath(); }
  // `name` joined to path(), for messages.
  std::string pathOf(const std::string& name) const { return path_ + "/" + name; }
  // "/proc/self/fd/N": the folder itself, for a library that takes a path.
  std::string self() const;
  // The name SQLite is handed for the file `name` in this folder.
  std::string reach(const std::string& name) const;
  // The folder has been removed (no name leads to it any more).
  bool removed() const;

  // The status of the entry `name` itself (a link is not followed).
  bool entryStatus(const std::string& name, struct stat& st) const;
  // Whether the entry `name` is the file open as `fd`.
  bool entryIs(const std::string& name, int fd) const;
  // A regular file (not a link) named `name`.
  bool isFile(const std::string& name) const;
  // The names of the regular files in it.
  std::vector<std::string> files() const;
  // Whether the work file `name` (made by the process `pid`) was left by a
  // run that has ended (sys::OpenFolder::workFileEnded).
  bool workFileEnded(const std::string& name, long pid) const { return dir_.workFileEnded(name, pid); }
  // openat with O_NOFOLLOW and O_CLOEXEC added.
  int open(const std::string& name, int flags, mode_t mode = 0) const;
  // A new file `prefix` + six random letters and digits, made exclusively,
  // never through a link, open read-write; its name in `name`.
  int createWorkFile(const std::string& prefix, std::string* name, mode_t mode) const;
  // Removes `name` when it is not a folder (a link is removed itself).
  bool removeFile(const std::string& name) const;
  // Renames `name` to `toName` in this folder.
  bool rename(const std::string& name, const std::string& toName) const;
  // Moves the entry `name` itself aside, to a new name of its own beside it
  // (sys::OpenFolder::moveAside).
  bool moveAside(const std::string& name) const;
  bool sync() const;
  // The folder itself, opened once more (a descriptor of its own), for a
  // layer that judges what was read through it.
  sys::OpenFolder duplicate() const { return dir_.duplicate(); }

 private:
  sys::OpenFolder dir_;
  std::string path_, real_;
};

// The open folder `folder`. Named by a path, it is opened once for the
// process (the last step, when it is a link, followed as
// sys::OpenFolder::openFollowing allows; a folder inside one already open is
// opened through that one) and the same folder is given for that name from
// then on, wherever the name leads later; only a folder that has been
// removed is opened anew. "/proc/self/fd/N" (a folder the caller holds open)
// is that folder, whatever its name, and a path below it is reached from
// it; these are opened for each call. Null, with errno set, when it cannot
// be opened.
std::shared_ptr<const Folder> folderOf(std::string_view folder);

// folderOf without its look at whether the folder opened for that name has
// been removed since: for a caller that looks up an entry in it first (a
// removed folder holds none) and asks folderOf when it finds none.
std::shared_ptr<const Folder> openedFolder(std::string_view folder);

// The name the engine knows the folder `folder` by: where the folder opened
// for that name was when it was opened; when it cannot be opened (not made
// yet), where the nearest folder above it that opens is, with the rest of
// the path as given. A link the rule of sys::OpenFolder refuses is never
// resolved: IoError naming the link.
std::string folderKey(std::string_view folder);

// Whether `folder` is "/proc/self/fd/N": a folder the caller holds open.
bool isFdFolder(std::string_view folder);
// Whether `folder` is "/proc/self/fd/N" or a path below it: reached from a
// folder the caller holds open, which that name no longer means once the
// caller closes it.
bool isFdPath(std::string_view folder);

// A file named by a path: its open folder (null when that cannot be opened)
// and its name there.
struct FileIn {
  std::shared_ptr<const Folder> folder;
  std::string name;
  explicit operator bool() const { return folder != nullptr; }
};
FileIn fileIn(const std::string& path);

// The name SQLite is handed for the file `path` (for ATTACH): through its
// open folder; `keep` holds that folder while the name is in use. A file
// in a folder the caller holds open ("/proc/self/fd/N/NAME") is named as
// given. Empty when the folder cannot be opened.
std::string sqliteName(const std::string& path, std::shared_ptr<const Folder>* keep);

// sqlite3_open_v2 of the file `path` through its open folder, never
// following a link at its name; `keep` (may be null) receives the folder,
// which must stay open while the connection lives. The result code; `*db`
// is set as sqlite3_open_v2 sets it.
int openDatabase(const std::string& path, int flags, sqlite3** db, std::shared_ptr<const Folder>* keep);

// A link at a name SQLite keeps beside the table `fileName` in `folder`
// ("NAME-journal", "-wal", "-shm"). SQLite never opens one, so that a table
// is never read or written through it, and the table cannot be used while
// it is there. Another member of a shared folder may have put it there:
// the message names the link and whose it is, rather than calling the
// table damaged. Empty when there is no such link (or no folder).
std::string companionLink(const Folder* folder, const std::string& fileName);

}  // namespace dbe::detail
