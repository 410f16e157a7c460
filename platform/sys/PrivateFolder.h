#pragma once
// Folders and files of this user's alone, for scratch copies, sounds and
// sockets. No Qt here: the table engine uses it too.
//
// A private folder is a real folder (not a link), owned by the effective
// user, with no rights for the group or others. Private files are created
// exclusively (never over an existing name, never through a link), 0600.
#include "platform/sys/OpenFolder.h"

#include <sys/types.h>

#include <string>

#include <sys/stat.h>

namespace sys {

// Empty when `path` is a private folder; else why it is not, naming it.
std::string privateFolderProblem(const std::string& path);

// Empty when `path` is a real folder (not a link) owned by the effective
// user, whatever its mode; else why it is not, naming it.
std::string ownFolderProblem(const std::string& path);

// Removes `path` with everything in it, never following a link (a link is
// removed itself, not what it points to).
void removeTree(const std::string& path);

// Makes `path` (0700) when it is missing, then checks it as above. Empty when
// it may be used; else why not, naming the folder. A folder that fails the
// check is left as it is.
std::string ensurePrivateFolder(const std::string& path);

// The name of the user `uid` for a message ("user 1234" when it has no
// entry).
std::string userNameOf(uid_t uid);

// The user's home folder: $HOME when it is absolute, else the home folder of
// the user's entry; empty when there is none.
std::string homeFolder();

// The user's private runtime folder: $XDG_RUNTIME_DIR/ombrex, or without
// XDG_RUNTIME_DIR, "ombrex-run-<host>" in the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache, made 0700 when missing), which must be
// the user's and closed to other users' writes. (A fixed name in the shared
// temporary folder could be taken first by another user.) The host's name
// keeps the sockets of two machines sharing a home apart. Empty, with the
// reason in `error`, when it fails the check.
std::string runtimeFolder(std::string* error = nullptr);

// Whether anyone besides the owner of the entry whose status is `st` may
// write it: others may, or its group may and the group is not the owner's
// alone. A group counts as the owner's alone (a user-private group, as
// Debian makes one for each user) when the owner is its one member and
// nobody else is: no other user has it as primary group (the passwd
// database) and it lists no other user as a member (the group database).
// A group with no entry or no member at all counts as open. Who owns the
// entry is not judged here.
bool othersMayWrite(const struct stat& st);

// Empty when nobody but the effective user or root can change what the open
// folder `folder` holds: it and every folder above it (as the descriptor
// reaches them, whatever links named it) belong to the user or root, and
// others may not write them (othersMayWrite; a folder above it with the
// sticky bit, such as /tmp, may: nobody else can move the user's or root's
// entry in it). Else why not, naming the first folder from `folder` upward
// that fails.
std::string othersMayChange(const OpenFolder& folder);

// Writes `bytes` to `path` inside a private folder: into a new file made
// exclusively, 0600, never through a link (".<name>.<pid>-XXXXXX" beside
// it, named with this process so that one a killed run left can be told from one being
// written), renamed over `path` when complete, and only while its name
// still leads to the file written. The folder is opened once and everything
// in it is done through its descriptor. With `durable` the new file is
// synced before the rename and the folder after it, so a crash or power
// loss leaves the old file or the new one. False with the reason in `error`.
bool writePrivateFile(const std::string& path, const std::string& bytes, std::string* error = nullptr,
                      bool durable = false);
// The same for the file `name` of the private folder `folder`, held open
// (nothing is looked up by path).
bool writePrivateFile(const OpenFolder& folder, const std::string& name, const std::string& bytes,
                      std::string* error = nullptr, bool durable = false);

// A scratch folder of one operation: made inside `parent` (opened once)
// with an unpredictable name (".ombrex-scratch-XXXXXX", 0700) and removed
// with everything in it when the object goes. While it lives the folder is
// marked as in use (OpenFolder::markInUse); private scratch folders of this
// user whose mark nobody holds are removed when a new one is made there.
class ScratchFolder {
 public:
  static constexpr const char* kPrefix = ".ombrex-scratch-";

  explicit ScratchFolder(const std::string& parent);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // False when the folder could not be made; error() says why.
  bool ok() const { return !path_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // A new file `name` in the folder, made through its descriptor as
  // OpenFolder::createFile makes it (exclusively, never through a link),
  // 0600: its descriptor, or -1 with errno set.
  int createFile(const std::string& name) const { return folder_.createFile(name, 0600); }
  // Whether path() still leads to the folder made: a library that takes a
  // path (SQLite) reaches the folder by its name in `parent`, which another
  // user of a shared parent could have given to a link meanwhile. Asked
  // before such a library makes a file in it and after it is done.
  bool intact() const;

  // Removes this user's scratch folders in `parent` whose run has ended.
  static void removeLeftovers(const std::string& parent);

 private:
  static void removeLeftoversIn(const OpenFolder& parent);
  OpenFolder parent_, folder_;
  std::string name_, path_, error_;
  int lockFd_ = -1;
};

// Folders of files handed to another program that opens them on its own
// time, after the call that handed them over returned (the attachment of a
// reviewed e-mail, which the mail program reads when the message goes). Such
// a folder is made inside `parent` (opened once) with an unpredictable name
// (".ombrex-handoff-XXXXXX", 0700) and outlives the call: it is marked as in
// use (OpenFolder::markInUse) until this process ends. The hand-off folders
// of this user's in a parent go when their run has ended, and after a day
// whatever their run (removeHandOffFolders); making a new one removes them
// first, unless its maker takes over what ended runs left (removeEnded).
constexpr const char* kHandOffPrefix = ".ombrex-handoff-";
constexpr int kHandOffSeconds = 24 * 60 * 60;

// A new hand-off folder in `parent`, opened (its path() is its path); not
// ok(), with the reason in `error`, when it cannot be made or marked. With
// `mark`, the mark's descriptor is the caller's: the folder is in use while
// the caller keeps it open (a hand-off that ends before the run does).
// `parent` is opened once by its path, or given open; given open, the
// hand-off folders of ended runs in it stay with `removeEnded` false (where
// the next start takes over what an ended run left: outside edits).
OpenFolder makeHandOffFolder(const std::string& parent, std::string* error = nullptr, int* mark = nullptr);
OpenFolder makeHandOffFolder(const OpenFolder& parent, std::string* error = nullptr, int* mark = nullptr,
                             bool removeEnded = true);

// A new hand-off folder in `parent` (makeHandOffFolder, `mark` as there)
// holding `bytes` as the new file `name`, 0600: the folder, or one not ok()
// with the reason in `error` when it cannot be made or the file written
// (nothing of it is left then).
OpenFolder makeHandOffCopy(const std::string& parent, const std::string& name, const std::string& bytes,
                           std::string* error = nullptr, int* mark = nullptr);
OpenFolder makeHandOffCopy(const OpenFolder& parent, const std::string& name, const std::string& bytes,
                           std::string* error = nullptr, int* mark = nullptr, bool removeEnded = true);

// Removes this user's hand-off folders in `parent` whose run has ended, and
// those older than kHandOffSeconds; anything else under their names (a file,
// a folder of another user's or open to others) stays.
void removeHandOffFolders(const std::string& parent);

}  // namespace sys
