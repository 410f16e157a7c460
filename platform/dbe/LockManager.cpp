#include "platform/dbe/LockManager.h"

#include "platform/dbe/Folders.h"
#include "platform/dbe/Types.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/TestPoint.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

namespace dbe {

namespace {
bool endsWithNoCase(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    const unsigned char a = static_cast<unsigned char>(s[s.size() - tail.size() + i]);
    if (std::tolower(a) != std::tolower(static_cast<unsigned char>(tail[i]))) return false;
  }
  return true;
}
}  // namespace

bool isEngineFile(const std::string& name) {
  const std::string lock = LockManager::kLockFileName;
  return (name.size() == lock.size() && endsWithNoCase(name, lock)) || endsWithNoCase(name, "-journal") ||
         endsWithNoCase(name, "-wal") || endsWithNoCase(name, "-shm");
}


namespace {

// Regions: 32767 tables of 2^48 bytes each, which keeps every offset below 2^63.
constexpr uint64_t kRegionBits = 48;
constexpr uint64_t kRegionCount = 32767;
constexpr uint64_t kRecordSlots = (uint64_t{1} << kRegionBits) - 1;
// Above the last table region lie the bytes of waiters and held names
// (hashed), then the holders' area: who keeps all rows of a table.
constexpr uint64_t kHolderSpan = uint64_t{1} << 40;
constexpr uint64_t kNameSlots = kRecordSlots - kHolderSpan;
constexpr uint64_t kPidBits = 22;       // the kernel's largest process id is below 2^22
constexpr uint64_t kMarkBits = 20;      // a purpose's or a machine's hash within a table's slots

uint64_t fnv1a(std::string_view s) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  // Final mix so that nearby names spread over all bits.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

std::string tableKey(const std::string& table) {
  std::string name = table.substr(table.find_last_of('/') == std::string::npos ? 0 : table.find_last_of('/') + 1);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (name.find('.') == std::string::npos) name += ".DB";
  return name;
}

int64_t regionBase(const std::string& key) {
  return static_cast<int64_t>((fnv1a(key) % kRegionCount) << kRegionBits);
}

int64_t recordOffset(const std::string& key, const std::string& recordKey) {
  return regionBase(key) + 1 + static_cast<int64_t>(fnv1a(recordKey) % kRecordSlots);
}

// Above the last table region: one byte per table that waiting writers hold
// shared (another for waiting bulk groups), and one that programs waiting
// for a row of it hold shared.
int64_t waiterOffset(const std::string& key) {
  return static_cast<int64_t>((kRegionCount << kRegionBits) + fnv1a("wait:" + key) % kNameSlots);
}
int64_t bulkWaiterOffset(const std::string& key) {
  return static_cast<int64_t>((kRegionCount << kRegionBits) + fnv1a("bulkwait:" + key) % kNameSlots);
}
int64_t rowWaiterOffset(const std::string& key) {
  return static_cast<int64_t>((kRegionCount << kRegionBits) + fnv1a("rowwait:" + key) % kNameSlots);
}

// In the same area, the bytes of names held by acquireName().
int64_t nameOffset(const std::string& name) {
  return static_cast<int64_t>((kRegionCount << kRegionBits) + fnv1a("name:" + name) % kNameSlots);
}

// The holders' area. A program that keeps all rows of a table
// (holdAllRecords) holds shared, for the table: the byte of its process id,
// the byte of its purpose's hash and the byte of its machine's name's hash.
// Another program finds the process id as the start of the lock in its way.
uint64_t holderBase() { return (kRegionCount << kRegionBits) + kNameSlots; }
uint64_t tableIndex(const std::string& key) { return fnv1a(key) % kRegionCount; }
int64_t pidArea(const std::string& key) { return static_cast<int64_t>(holderBase() + (tableIndex(key) << kPidBits)); }
int64_t markOffset(const std::string& key, uint64_t area, const std::string& text) {
  return static_cast<int64_t>(holderBase() + (uint64_t{area} << 38) + (tableIndex(key) << kMarkBits) +
                              fnv1a(text) % (uint64_t{1} << kMarkBits));
}
int64_t purposeOffset(const std::string& key, const std::string& purpose) { return markOffset(key, 1, purpose); }
int64_t machineOffset(const std::string& key, const std::string& host) { return markOffset(key, 2, host); }

std::string hostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// The purposes a holder may give, as the programs of this build know them.
std::mutex& purposesMutex() {
  static std::mutex m;
  return m;
}
std::set<std::string>& knownPurposes() {
  static std::set<std::string> p;
  return p;
}

// "the program ombrx (process 1234) of the user ann" for a process of this
// machine; empty when it is gone.
std::string processText(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  struct stat st {};
  if (::stat(proc.c_str(), &st) != 0) return {};
  std::string program;
  if (FILE* f = ::fopen((proc + "/comm").c_str(), "re")) {
    char buf[64] = {};
    if (::fgets(buf, sizeof buf, f)) program = buf;
    ::fclose(f);
    while (!program.empty() && (program.back() == '\n' || program.back() == '\r')) program.pop_back();
  }
  std::string user = std::to_string(st.st_uid);
  if (const passwd* pw = ::getpwuid(st.st_uid); pw && pw->pw_name) user = pw->pw_name;
  return "the program " + (program.empty() ? std::string("?") : program) + " (process " + std::to_string(pid) +
         ") of the user " + user;
}

struct TableHold {
  int shared = 0;
  int exclusive = 0;
};

}  // namespace

struct LockManager::Impl {
  std::string folder;
  std::shared_ptr<const detail::Folder> dir;   // the folder, open: the lock file is reached through it
  // Reached through a descriptor the caller held ("/proc/self/fd/N"): the
  // name means another folder once the caller closes it, so the folder is
  // never looked up by it again.
  bool byDescriptor = false;
  int fd = -1;             // -1: a read-only folder without a lock file
  // The file `fd` is open on, as last read (statOf says for which descriptor).
  int statOf = -1;
  dev_t lockDev = 0;
  ino_t lockIno = 0;
  bool writable = false;   // the lock file is open for writing
  mutable std::mutex mutex;
  std::map<std::string, TableHold> tables;
  // The rows locked by lockRecord(), per table: each key with whether its
  // byte is counted in recordBytes. A row locked under this process's lock
  // on all rows of its table is only noted, without working out its byte;
  // the byte is counted when that lock ends (countRowBytes).
  std::unordered_map<std::string, std::unordered_map<std::string, bool>> records;
  std::map<int64_t, int> recordBytes;
  std::set<std::string> waiting;
  std::set<std::string> bulkWaiting;   // of those, the waits of bulk groups
  std::set<std::string> rowWaiting;   // tables a lockRecord() of this process waits for
  // Tables whose rows this process keeps past its bulk groups
  // (holdAllRecords), with the calls each serves and the purpose given.
  std::map<std::string, std::pair<int, std::string>> kept;
  std::set<std::string> allRecords;   // tables whose whole record region is held
  // Of those, the ones held shared: a long hold (holdAllRecords) that other
  // programs' long holds may share, and no row lock or bulk group may.
  std::set<std::string> sharedAll;
  std::map<std::string, int> allRecordHolds;   // lockAllRecords() calls each such lock serves

  std::map<std::string, TableHold> names;   // holds of acquireName(), by name

  std::string path() const { return folder + "/" + kLockFileName; }

  // One share (read lock) or exclusive hold (write lock) of a table or a
  // name, counted within the process; the byte at `offset` carries it.
  template <class Busy>
  void acquireHold(std::map<std::string, TableHold>& holds, const std::string& key, int64_t offset, bool exclusive,
                   const Busy& busy) {
    std::lock_guard lock(mutex);
    TableHold& h = holds[key];
    const bool held = h.shared > 0 || h.exclusive > 0;
    bool ok = true;
    if (exclusive && h.exclusive == 0) ok = setByte(offset, F_WRLCK, key);
    else if (!exclusive && !held) ok = setByte(offset, F_RDLCK, key);
    if (!ok) {
      if (!held) holds.erase(key);
      throw busy();
    }
    ++(exclusive ? h.exclusive : h.shared);
    if (!keepCurrent(offset, key)) {
      --(exclusive ? h.exclusive : h.shared);
      if (h.shared == 0 && h.exclusive == 0) {
        setByte(offset, F_UNLCK, key);
        holds.erase(key);
      } else if (exclusive && h.exclusive == 0) {
        setByte(offset, F_RDLCK, key);
      }
      throw busy();
    }
  }

  void releaseHold(std::map<std::string, TableHold>& holds, const std::string& key, int64_t offset, bool exclusive) {
    std::lock_guard lock(mutex);
    auto it = holds.find(key);
    if (it == holds.end()) return;
    TableHold& h = it->second;
    int& count = exclusive ? h.exclusive : h.shared;
    if (count == 0) return;
    --count;
    if (h.exclusive > 0) return;
    if (h.shared > 0) {
      if (exclusive) setByte(offset, F_RDLCK, key);  // back to shared; cannot conflict
      return;
    }
    setByte(offset, F_UNLCK, key);
    holds.erase(it);
  }

  // Whether another process holds a lock on any byte of [offset, offset +
  // length); `start` gets the first such lock's start.
  bool othersHold(int64_t offset, int64_t length, int64_t* start = nullptr) const {
    if (fd < 0) return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return false;
    if (start) *start = fl.l_start;
    return true;
  }

  // What keeps the table's rows past a bulk group in another process (see
  // holdAllRecords): its purpose and who runs it, as this machine can tell;
  // empty when no process keeps them so.
  // The process id of a program that keeps the table's rows so; 0 when none.
  pid_t keeperOf(const std::string& table) const {
    int64_t start = 0;
    if (!othersHold(pidArea(table), int64_t{1} << kPidBits, &start)) return 0;
    return static_cast<pid_t>(start - pidArea(table));
  }
  // Whether the process `pid` still keeps the table's rows.
  bool stillKeeps(const std::string& table, pid_t pid) const { return othersHold(pidArea(table) + pid, 1); }

  // keptBy() without the row's advice: "A database is being deleted by ...".
  std::string keeper(const std::string& table) const {
    const pid_t pid = keeperOf(table);
    if (pid == 0) return {};
    std::string who;
    if (othersHold(machineOffset(table, hostName()), 1)) who = processText(pid);
    else who = "a program on another machine";
    if (who.empty()) who = "another program";
    std::string purpose;
    {
      std::lock_guard guard(purposesMutex());
      for (const std::string& p : knownPurposes())
        if (othersHold(purposeOffset(table, p), 1)) purpose = p;
    }
    const std::string what = purpose.empty() ? "Every row of " + table + " is held" : purpose;
    return what + " by " + who;
  }
  std::string keptBy(const std::string& table) const {
    const std::string k = keeper(table);
    return k.empty() ? k : k + ": this row can be changed once that is done.";
  }

  bool hasRecord(const std::string& table, const std::string& key) const {
    const auto it = records.find(table);
    return it != records.end() && it->second.count(key) > 0;
  }

  // Counts the bytes of the table's rows locked under its lock on all rows,
  // which then stand on their own.
  void countRowBytes(const std::string& table) {
    const auto it = records.find(table);
    if (it == records.end()) return;
    for (auto& [key, counted] : it->second)
      if (!counted) {
        ++recordBytes[recordOffset(table, key)];
        counted = true;
      }
  }

  [[noreturn]] void refuseWrite(const std::string& table) const {
    throw IoError("The data folder " + folder + " is read-only: " + table + " cannot be changed.", table);
  }

  // Sets (F_RDLCK, F_WRLCK) or clears (F_UNLCK) the lock on one byte.
  // Returns false when another process's lock is in the way.
  bool setByte(int64_t offset, short type, const std::string& table) const { return setOn(fd, offset, type, table); }

  bool setOn(int file, int64_t offset, short type, const std::string& table, int64_t length = 1) const {
    if (type == F_WRLCK && !writable) refuseWrite(table);
    if (file < 0) return true;   // nobody can write here; reading needs no lock
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    if (::fcntl(file, F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EAGAIN || errno == EACCES) return false;
    throw IoError("Cannot lock " + table + " through " + path() + ": " + std::strerror(errno), table);
  }

  // Opens the lock file through the open folder `dir` (making it when the
  // folder allows): the descriptor, -1 in a read-only folder without a lock
  // file, -2 on failure (errno set). Only a regular file with no other name
  // is used; anything else under its name is moved aside first.
  static int openIn(const detail::Folder& dir, bool& canWrite) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      canWrite = false;
      struct stat st {};
      if (dir.entryStatus(kLockFileName, st) && (!S_ISREG(st.st_mode) || st.st_nlink > 1)) {
        // A link, a folder, a device or a second name of some other file is
        // never taken for the lock file (locking it would lock that file;
        // opening it could write through it): moved aside, kept as it is.
        if (!dir.moveAside(kLockFileName)) return -2;
        continue;
      }
      int file = dir.open(kLockFileName, O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY, 0666);
      if (file >= 0) {
        canWrite = true;
      } else if (errno == EACCES || errno == EROFS) {
        file = dir.open(kLockFileName, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        if (file < 0 && errno == ENOENT) return -1;
      }
      if (file < 0) {
        if (errno == ELOOP || errno == EISDIR || errno == ENXIO) continue;   // swapped meanwhile: looked at again
        return -2;
      }
      // The file opened is the one looked at, still under the name, with no
      // second name given it meanwhile.
      struct stat got {};
      if (::fstat(file, &got) == 0 && S_ISREG(got.st_mode) && got.st_nlink == 1 && dir.entryIs(kLockFileName, file))
        return file;
      ::close(file);
    }
    errno = EAGAIN;
    return -2;
  }

  // The folder, locked in by a path-named manager, is now known as `name`.
  void renamed(const std::string& name) {
    std::lock_guard lock(mutex);
    if (!byDescriptor) folder = name;
  }

  // Whether the folder this manager locks in is the one with `inode`.
  bool holds(const std::pair<dev_t, ino_t>& inode) const {
    std::lock_guard lock(mutex);
    struct stat st {};
    return dir && ::fstat(dir->fd(), &st) == 0 && st.st_dev == inode.first && st.st_ino == inode.second;
  }

  // True when the open lock file is the one under its name in the folder.
  // When it is not (the file was removed, renamed away or replaced), the
  // file under the name is opened (made) and every lock held moves there;
  // false when `offset` could not be taken there.
  bool keepCurrent(int64_t offset, const std::string& table) {
    if (fd < 0) return true;
    // The common case, once per lock: the name still is the file held open.
    if (statOf != fd) {
      struct stat own {};
      if (::fstat(fd, &own) == 0) {
        statOf = fd;
        lockDev = own.st_dev;
        lockIno = own.st_ino;
      }
    }
    struct stat named {};
    if (dir && statOf == fd && dir->entryStatus(kLockFileName, named) && named.st_dev == lockDev &&
        named.st_ino == lockIno)
      return true;
    // A folder removed and made again (the name is the folder the engine
    // knows) is opened anew.
    if (!byDescriptor && (!dir || dir->removed())) {
      if (auto again = detail::folderOf(folder)) dir = std::move(again);
    }
    if (!dir) return true;
    if (dir->entryIs(kLockFileName, fd)) return true;
    bool canWrite = false;
    const int fresh = openIn(*dir, canWrite);
    if (fresh < 0) return true;   // cannot be made again: keep what we hold
    bool requestedOk = true;
    auto move = [&](int64_t off, short type) {
      const bool ok = setOn(fresh, off, type, table);
      if (!ok && off == offset) requestedOk = false;
    };
    for (const auto& [key, h] : tables)
      if (h.shared > 0 || h.exclusive > 0) move(regionBase(key), h.exclusive > 0 ? F_WRLCK : F_RDLCK);
    for (const auto& [key, h] : names)
      if (h.shared > 0 || h.exclusive > 0) move(nameOffset(key), h.exclusive > 0 ? F_WRLCK : F_RDLCK);
    // A lock on all rows that cannot be had there any more is given up; the
    // rows locked under it move one by one below.
    for (auto it = allRecords.begin(); it != allRecords.end();) {
      const short type = sharedAll.count(*it) ? F_RDLCK : F_WRLCK;
      if (setOn(fresh, regionBase(*it) + 1, type, table, static_cast<int64_t>(kRecordSlots))) {
        ++it;
      } else {
        countRowBytes(*it);
        allRecordHolds.erase(*it);
        sharedAll.erase(*it);
        it = allRecords.erase(it);
      }
    }
    for (const auto& [off, count] : recordBytes) move(off, F_WRLCK);
    for (const auto& key : waiting) move(bulkWaiting.count(key) ? bulkWaiterOffset(key) : waiterOffset(key), F_RDLCK);
    for (const auto& key : rowWaiting) move(rowWaiterOffset(key), F_RDLCK);
    // The marks of a long hold whose lock on all rows moved: who holds the
    // rows and why, for the messages of the programs waiting for one.
    for (const auto& [key, hold] : kept) {
      if (!allRecords.count(key)) continue;
      move(pidArea(key) + ::getpid(), F_RDLCK);
      move(machineOffset(key, hostName()), F_RDLCK);
      if (!hold.second.empty()) move(purposeOffset(key, hold.second), F_RDLCK);
    }
    ::close(fd);   // drops the locks on the old file
    fd = fresh;
    writable = canWrite;
    return requestedOk;
  }
};

LockManager::LockManager(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}

LockManager::~LockManager() {
  // Closing the descriptor is enough: the kernel drops the locks of this open.
  if (d_ && d_->fd >= 0) ::close(d_->fd);
}

LockManager& LockManager::forFolder(const std::string& folder) {
  // Never destroyed: cursors released during static destruction must still
  // find their manager. The process's end drops the locks.
  struct Registry {
    std::mutex mutex;
    pid_t pid = 0;
    std::map<std::string, LockManager*> managers;
    // Every manager by its folder's device and inode (the folder it holds
    // open keeps the inode from being given to another).
    std::map<std::pair<dev_t, ino_t>, LockManager*> byInode;
    std::string lastName;                 // as the caller named it
    std::pair<dev_t, ino_t> lastInode{};  // the folder it named then
    LockManager* lastManager = nullptr;
  };
  static Registry* reg = new Registry;
  // A fork is noticed through a flag the child sets, not by asking for the
  // process id on every call (every row lock comes here).
  static std::atomic<bool> forked{false};
  static const bool watching = [] {
    ::pthread_atfork(nullptr, nullptr, [] { forked.store(true); });
    return true;
  }();
  (void)watching;

  std::lock_guard lock(reg->mutex);
  if (reg->pid == 0 || forked.exchange(false)) {
    // A forked child shares the parent's open of the lock file, and with it
    // the parent's locks; it must make its own. The inherited descriptors are
    // closed without unlocking (that would unlock the parent's locks).
    for (auto& [path, m] : reg->managers) {
      if (m->d_->fd >= 0) ::close(m->d_->fd);
      m->d_->fd = -1;
    }
    reg->managers.clear();  // the old objects are left alive for stale references
    reg->byInode.clear();
    reg->lastManager = nullptr;
    reg->pid = ::getpid();
  }

  // Every row lock asks for its folder's manager: the last folder named is
  // answered without resolving its path again. A folder the caller holds
  // open ("/proc/self/fd/N") is answered so only while N still is that
  // folder: it names another once the caller has closed it.
  const bool viaDescriptor = detail::isFdPath(folder);
  if (reg->lastManager && folder == reg->lastName) {
    if (!viaDescriptor) return *reg->lastManager;
    struct stat now {};
    if (::stat(folder.c_str(), &now) == 0 && std::make_pair(now.st_dev, now.st_ino) == reg->lastInode)
      return *reg->lastManager;
  }
  // The folder opened once for that name, known by where it was then: a
  // name swapped for a link later still means that folder.
  auto dir = detail::folderOf(folder);
  // Why the folder could not be opened, taken before anything else may
  // change errno (a link of another user is named as such).
  const std::string whyNot = dir ? std::string() : sys::OpenFolder::whyNotOpened(errno);
  // A folder not opened is named as given: its key may lead through a link
  // that was refused.
  if (!dir) throw IoError("Cannot open the lock file " + std::string(folder) + "/" + kLockFileName + ": " + whyNot);
  struct stat self {};
  if (::fstat(dir->fd(), &self) != 0)
    throw IoError("Cannot open the lock file " + std::string(folder) + "/" + kLockFileName + ": " + std::strerror(errno));
  const std::pair<dev_t, ino_t> inode{self.st_dev, self.st_ino};
  // Reached through a descriptor, the folder is known by what it is.
  const std::string key = viaDescriptor ? "inode " + std::to_string(self.st_dev) + ":" + std::to_string(self.st_ino)
                                        : dir->realPath();
  auto remember = [&](LockManager* m) -> LockManager& {
    if (folder.front() == '/') {   // a relative name may change meaning
      reg->lastName = folder;
      reg->lastInode = inode;
      reg->lastManager = m;
    }
    return *m;
  };
  if (auto it = reg->managers.find(key); it != reg->managers.end()) return remember(it->second);
  // The same folder reached the other way (by its path, or through a
  // descriptor): one manager, as two opens of the lock file in one process
  // would stand in each other's way.
  if (auto it = reg->byInode.find(inode); it != reg->byInode.end() && it->second->d_->holds(inode)) {
    // Reached by a path it was not made under (a data folder is made under a
    // passing name, then renamed): the manager goes by this name from now on,
    // so that once the folder is removed and made again under it, the lock
    // file is looked for there and not under the name that is gone.
    if (!viaDescriptor) it->second->d_->renamed(key);
    reg->managers.emplace(key, it->second);
    return remember(it->second);
  }

  // Messages name the folder by where it is.
  std::string where = viaDescriptor ? dir->whereNow() : key;
  if (where.empty()) where = folder;
  bool canWrite = false;
  const int fd = Impl::openIn(*dir, canWrite);
  if (fd == -2) throw IoError("Cannot open the lock file " + where + "/" + kLockFileName + ": " + std::strerror(errno));

  auto impl = std::make_unique<Impl>();
  impl->folder = where;
  impl->dir = std::move(dir);
  impl->byDescriptor = viaDescriptor;
  impl->fd = fd;
  impl->writable = canWrite;
  auto* m = new LockManager(std::move(impl));
  reg->managers.emplace(key, m);
  reg->byInode[inode] = m;
  return remember(m);
}

int64_t LockManager::tableOffset(const std::string& table) { return regionBase(tableKey(table)); }

void LockManager::acquireTable(const std::string& table, bool exclusive) {
  const std::string key = tableKey(table);
  d_->acquireHold(d_->tables, key, regionBase(key), exclusive, [&] {
    return TableBusy(exclusive ? "Table " + key + " is in use by another program and cannot be opened exclusively."
                               : "Table " + key + " is open exclusively in another program.",
                     key);
  });
}

void LockManager::releaseTable(const std::string& table, bool exclusive) {
  const std::string key = tableKey(table);
  d_->releaseHold(d_->tables, key, regionBase(key), exclusive);
}

void LockManager::acquireName(const std::string& name, bool exclusive) {
  d_->acquireHold(d_->names, name, nameOffset(name), exclusive, [&] {
    return TableBusy(exclusive ? name + " is in use by another program." : name + " is held by another program.", name);
  });
}

void LockManager::releaseName(const std::string& name, bool exclusive) {
  d_->releaseHold(d_->names, name, nameOffset(name), exclusive);
}

LockState LockManager::probe(const std::string& table) const {
  const std::string key = tableKey(table);
  std::lock_guard lock(d_->mutex);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = regionBase(key);
  fl.l_len = 1;
  if (d_->fd < 0) return LockState::Free;
  if (::fcntl(d_->fd, F_OFD_GETLK, &fl) != 0)
    throw IoError("Cannot test the lock of " + key + ": " + std::strerror(errno), key);
  if (fl.l_type == F_UNLCK) return LockState::Free;
  return fl.l_type == F_RDLCK ? LockState::SharedByOthers : LockState::ExclusiveByOther;
}

void LockManager::lockRecord(const std::string& table, const std::string& key, int waitMs) {
  const std::string t = tableKey(table);
  std::unique_lock lock(d_->mutex);
  auto inThisProgram = [&] {
    return RecordLocked("Record locked: it is being edited in another window of this program.", t);
  };
  auto& rows = d_->records[t];
  // Within this process's own lock on all rows the row is only noted (a bulk
  // writer locks every row it writes).
  if (d_->allRecords.count(t)) {
    if (!rows.try_emplace(key, false).second) throw inThisProgram();
    return;
  }
  if (rows.count(key)) throw inThisProgram();
  const int64_t offset = recordOffset(t, key);
  // A walk that has waited in vain for this table's rows once does not wait
  // again while the same program keeps them.
  RowWalk* const walk = RowWalk::current();
  if (walk && waitMs > 0) {
    const auto it = walk->keepers_.find({this, t});
    if (it != walk->keepers_.end()) {
      if (d_->stillKeeps(t, it->second)) waitMs = 0;
      else walk->keepers_.erase(it);
    }
  }
  const auto start = std::chrono::steady_clock::now();
  bool marked = false;   // this call marked the program waiting for a row
  auto mark = [&](bool on) {
    std::lock_guard guard(d_->mutex);
    if (on) d_->rowWaiting.insert(t);
    else d_->rowWaiting.erase(t);
    try {
      d_->setByte(rowWaiterOffset(t), on ? F_RDLCK : F_UNLCK, t);
    } catch (const Error&) {
      // Only a hint to bulk writers.
    }
  };
  auto unmark = [&] {
    if (marked) mark(false);
    marked = false;
  };
  // On a byte this process holds already for another key, the row is only
  // counted.
  while (!d_->allRecords.count(t) && !d_->recordBytes.count(offset) && !d_->setByte(offset, F_WRLCK, t)) {
    // A lock longer than the row's byte is a bulk writer's group: it ends
    // within moments, and sooner when it sees this program waiting.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = 1;
    const bool group = ::fcntl(d_->fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK && fl.l_len != 1;
    const bool more = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(waitMs);
    // Rows kept past the groups by another program's long operation: the
    // wait in vain says what it is and who runs it.
    const std::string keeper = group && !more ? d_->keeper(t) : std::string();
    const pid_t keeperPid = keeper.empty() ? 0 : d_->keeperOf(t);
    lock.unlock();
    if (!group || !more) {
      unmark();
      if (!keeper.empty()) {
        if (walk) {
          if (waitMs > 0) ++walk->waitsRunOut_;
          if (keeperPid > 0) walk->keepers_[{this, t}] = keeperPid;
        }
        throw RowsHeld(keeper + ": this row can be changed once that is done.", t, keeper);
      }
      throw RecordLocked("Record locked by another user.", t);
    }
    if (!marked) {
      mark(true);
      marked = true;
      testpoint::reach("locks.rowwait");   // marked waiting: bulk writers see it
    }
    ::usleep(1000);
    lock.lock();
    if (d_->hasRecord(t, key)) {
      lock.unlock();
      unmark();
      throw inThisProgram();
    }
  }
  if (d_->allRecords.count(t)) {
    // Taken meanwhile by this process: the lock file was checked then.
    d_->records[t].emplace(key, false);
  } else {
    int& count = d_->recordBytes[offset];
    ++count;
    d_->records[t].emplace(key, true);
    if (!d_->keepCurrent(offset, t)) {
      d_->records[t].erase(key);
      if (--count == 0) {
        d_->recordBytes.erase(offset);
        if (!d_->allRecords.count(t)) d_->setByte(offset, F_UNLCK, t);
      }
      lock.unlock();
      unmark();
      throw RecordLocked("Record locked by another user.", t);
    }
  }
  lock.unlock();
  unmark();
}

std::vector<std::string> LockManager::lockRecords(const std::string& table, const std::vector<std::string>& keys,
                                                  int waitMs) {
  const std::string t = tableKey(table);
  // One row gains nothing from the lock on all of them.
  const bool whole = keys.size() > 1 && lockAllRecords(t);
  const RowWalk walk;   // rows kept by another program's long hold: waited for once
  std::vector<std::string> refused;
  try {
    for (const std::string& key : keys) {
      try {
        lockRecord(t, key, waitMs);
      } catch (const RecordLocked&) {
        refused.push_back(key);
      }
    }
  } catch (...) {
    if (whole) unlockAllRecords(t);   // the rows locked so far keep their own locks
    throw;
  }
  if (whole) unlockAllRecords(t);
  return refused;
}

void LockManager::markWaiting(const std::string& table, bool waiting, bool bulk) {
  const std::string key = tableKey(table);
  std::lock_guard lock(d_->mutex);
  if (waiting == (d_->waiting.count(key) > 0)) return;
  // The byte cleared is the one set.
  const bool asBulk = waiting ? bulk : d_->bulkWaiting.count(key) > 0;
  if (waiting) {
    d_->waiting.insert(key);
    if (bulk) d_->bulkWaiting.insert(key);
  } else {
    d_->waiting.erase(key);
    d_->bulkWaiting.erase(key);
  }
  try {
    d_->setByte(asBulk ? bulkWaiterOffset(key) : waiterOffset(key), waiting ? F_RDLCK : F_UNLCK, key);
  } catch (const Error&) {
    // Only a hint to bulk writers.
  }
}

bool LockManager::othersWaiting(const std::string& table, bool bulkToo) const {
  const std::string key = tableKey(table);
  std::lock_guard lock(d_->mutex);
  if (d_->othersHold(waiterOffset(key), 1)) return true;
  if (bulkToo && d_->othersHold(bulkWaiterOffset(key), 1)) return true;
  // A program waiting for a row gets in only when this process lets its
  // rows go: not while it keeps them all past its groups.
  return d_->kept.count(key) == 0 && d_->othersHold(rowWaiterOffset(key), 1);
}

void LockManager::knowPurpose(const std::string& purpose) {
  std::lock_guard guard(purposesMutex());
  knownPurposes().insert(purpose);
}

bool LockManager::holdAllRecords(const std::string& table, const std::string& purpose, int waitMs) {
  const std::string t = tableKey(table);
  // A row lock or a bulk group of another program stands in the way: it is
  // let go within moments (a group ends at its commit, sooner when it sees
  // this program waiting), so the hold is tried again for up to `waitMs`.
  const auto start = std::chrono::steady_clock::now();
  bool marked = false;
  while (!takeAllRecordsShared(t)) {
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(waitMs)) {
      if (marked) markWaiting(t, false);
      return false;
    }
    if (!marked) {
      markWaiting(t, true);
      marked = true;
      testpoint::reach("locks.holdwait");
    }
    ::usleep(2000);
  }
  if (marked) markWaiting(t, false);
  std::lock_guard lock(d_->mutex);
  auto& [count, given] = d_->kept[t];
  if (count++ > 0) return true;
  given = purpose;
  // The marks are hints for the messages of waiting programs: one that
  // cannot be set takes nothing from the hold itself.
  try {
    d_->setByte(pidArea(t) + ::getpid(), F_RDLCK, t);
    d_->setByte(machineOffset(t, hostName()), F_RDLCK, t);
    if (!purpose.empty()) d_->setByte(purposeOffset(t, purpose), F_RDLCK, t);
  } catch (const Error&) {
  }
  return true;
}

void LockManager::releaseAllRecords(const std::string& table) {
  const std::string t = tableKey(table);
  {
    std::lock_guard lock(d_->mutex);
    const auto it = d_->kept.find(t);
    if (it == d_->kept.end()) return;
    if (--it->second.first == 0) {
      try {
        d_->setByte(pidArea(t) + ::getpid(), F_UNLCK, t);
        d_->setByte(machineOffset(t, hostName()), F_UNLCK, t);
        if (!it->second.second.empty()) d_->setByte(purposeOffset(t, it->second.second), F_UNLCK, t);
      } catch (const Error&) {
      }
      d_->kept.erase(it);
    }
  }
  unlockAllRecords(t);
}

bool LockManager::keepsAllRecords(const std::string& table) const {
  std::lock_guard lock(d_->mutex);
  return d_->kept.count(tableKey(table)) > 0;
}

void LockManager::unlockRecord(const std::string& table, const std::string& key) {
  const std::string t = tableKey(table);
  std::lock_guard lock(d_->mutex);
  const auto rows = d_->records.find(t);
  if (rows == d_->records.end()) return;
  const auto row = rows->second.find(key);
  if (row == rows->second.end()) return;
  const bool counted = row->second;
  rows->second.erase(row);
  if (!counted) return;   // locked under the lock on all rows, which still holds it
  const int64_t offset = recordOffset(t, key);
  auto it = d_->recordBytes.find(offset);
  if (it == d_->recordBytes.end() || --it->second > 0) return;
  d_->recordBytes.erase(it);
  // Under the lock on all rows the byte is given back with it.
  if (!d_->allRecords.count(t)) d_->setByte(offset, F_UNLCK, t);
}

bool LockManager::takeAllRecordsShared(const std::string& t) {
  std::lock_guard lock(d_->mutex);
  if (d_->fd < 0 || !d_->writable) return false;
  if (d_->allRecords.count(t)) {   // this process's own bulk group or long hold: it serves this one too
    ++d_->allRecordHolds[t];
    return true;
  }
  // Shared: another program's long hold of the same kind (another database
  // being deleted) shares it, a row lock or bulk group of another program
  // is kept out. This process's own row locks merge into it.
  if (!d_->setOn(d_->fd, regionBase(t) + 1, F_RDLCK, t, static_cast<int64_t>(kRecordSlots))) return false;
  d_->allRecords.insert(t);
  d_->sharedAll.insert(t);
  d_->allRecordHolds[t] = 1;
  d_->keepCurrent(regionBase(t) + 1, t);
  if (d_->allRecords.count(t) > 0) return true;
  d_->allRecordHolds.erase(t);
  return false;
}

bool LockManager::lockAllRecords(const std::string& table) {
  const std::string t = tableKey(table);
  std::lock_guard lock(d_->mutex);
  if (d_->fd < 0 || !d_->writable) return false;
  if (d_->allRecords.count(t)) {
    ++d_->allRecordHolds[t];
    return true;
  }
  // One open of the lock file holds all of this process's locks, so its own
  // row locks merge into the range instead of standing in its way.
  if (!d_->setOn(d_->fd, regionBase(t) + 1, F_WRLCK, t, static_cast<int64_t>(kRecordSlots))) return false;
  d_->allRecords.insert(t);
  d_->allRecordHolds[t] = 1;
  // A lock file replaced meanwhile: the range moves to the new one, or is
  // given up there (keepCurrent drops it from allRecords).
  d_->keepCurrent(regionBase(t) + 1, t);
  if (d_->allRecords.count(t) > 0) return true;
  d_->allRecordHolds.erase(t);
  return false;
}

void LockManager::unlockAllRecords(const std::string& table) {
  const std::string t = tableKey(table);
  std::lock_guard lock(d_->mutex);
  // The lock stays while other calls it serves have not given it back.
  if (const auto holds = d_->allRecordHolds.find(t); holds != d_->allRecordHolds.end()) {
    if (--holds->second > 0) return;
    d_->allRecordHolds.erase(holds);
  }
  if (d_->allRecords.erase(t) == 0) return;
  const bool shared = d_->sharedAll.erase(t) > 0;
  d_->countRowBytes(t);
  // Unlocks the range around the rows still locked here, which keep their
  // bytes: from the top down, so that each call meets what is left of the
  // range before the rows already standing alone (the kernel walks this
  // process's locks in their order, and stops at the first past the call's).
  const int64_t first = regionBase(t) + 1;
  const int64_t end = first + static_cast<int64_t>(kRecordSlots);
  int64_t to = end;
  const auto low = d_->recordBytes.lower_bound(first);
  for (auto it = d_->recordBytes.lower_bound(end); it != low;) {
    --it;
    if (it->first + 1 < to) d_->setOn(d_->fd, it->first + 1, F_UNLCK, t, to - (it->first + 1));
    to = it->first;
  }
  if (to > first) d_->setOn(d_->fd, first, F_UNLCK, t, to - first);
  // The rows still locked here had the shared range's lock: each gets its
  // own write lock back (none can be in the way but another shared hold).
  if (shared)
    for (auto it = d_->recordBytes.lower_bound(first); it != d_->recordBytes.end() && it->first < end; ++it)
      d_->setOn(d_->fd, it->first, F_WRLCK, t);
}

RowWalk*& RowWalk::current() {
  static thread_local RowWalk* walk = nullptr;
  return walk;
}

RowWalk::RowWalk() : outer_(current()) { current() = this; }

RowWalk::~RowWalk() { current() = outer_; }

}  // namespace dbe
