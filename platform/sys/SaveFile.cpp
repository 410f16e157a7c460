#include "platform/sys/SaveFile.h"

#include "platform/sys/OpenFolder.h"
#include "platform/sys/PrivateFolder.h"
#include "platform/sys/TestPoint.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace sys {

namespace {

// Links of the user's own followed one after another before the save gives
// up (as the system does for a path).
constexpr int kMaxLinks = 40;

const char* const kNotRegular = "Not a regular file";
const char* const kSwapped = "the new file was moved or replaced before it could take its name";

// The text a device gives when no reason was set.
bool reasonUnknown(const QFileDevice& file) {
  static const QString unknown = QFile().errorString();
  return file.errorString() == unknown;
}

mode_t modeOf(QFileDevice::Permissions p) {
  mode_t m = 0;
  if (p & (QFileDevice::ReadOwner | QFileDevice::ReadUser)) m |= S_IRUSR;
  if (p & (QFileDevice::WriteOwner | QFileDevice::WriteUser)) m |= S_IWUSR;
  if (p & (QFileDevice::ExeOwner | QFileDevice::ExeUser)) m |= S_IXUSR;
  if (p & QFileDevice::ReadGroup) m |= S_IRGRP;
  if (p & QFileDevice::WriteGroup) m |= S_IWGRP;
  if (p & QFileDevice::ExeGroup) m |= S_IXGRP;
  if (p & QFileDevice::ReadOther) m |= S_IROTH;
  if (p & QFileDevice::WriteOther) m |= S_IWOTH;
  if (p & QFileDevice::ExeOther) m |= S_IXOTH;
  return m;
}

// Where a save of `path` goes (in `start` when that is open, `path` then a
// bare name): the folder holding the name, opened once, and the name in it,
// after any link of the user's own (or the system's) at the name, whose
// target is taken instead (a relative one from the folder holding the link,
// never by that folder's name). `st` gets the status of the entry there: a
// regular file, a link (of another user, or any link without `followOwn`),
// something else, or st_mode 0 when nothing has the name. 0, or the errno of
// the failure.
int resolveTarget(const OpenFolder& start, std::string path, bool followOwn, OpenFolder& folder, std::string& name,
                  struct stat& st) {
  // The folder a relative path starts from; not open: the current folder.
  OpenFolder from = start.ok() ? start.duplicate() : OpenFolder();
  for (int step = 0; step <= kMaxLinks; ++step) {
    std::string dir = ".", base = path;
    if (step > 0 || !start.ok()) splitPath(path, dir, base);
    if (!plainName(base)) return EISDIR;
    folder = from.ok() ? OpenFolder::openFollowing(from, dir) : OpenFolder::openFollowing(dir);
    if (!folder.ok()) return errno;
    name = base;
    st = {};
    if (!folder.entryStatus(base, st)) {
      if (errno != ENOENT) return errno;
      st.st_mode = 0;
      return 0;
    }
    if (!S_ISLNK(st.st_mode) || !followOwn) return 0;
    const std::string target = folder.ownLinkTarget(base);
    if (target.empty()) {
      if (errno == EINVAL) {   // no longer a link: looked at again
        path = base;
        from = folder.duplicate();
        continue;
      }
      return errno == EPERM ? 0 : errno;
    }
    // The user's own link: its target is what is saved.
    path = target;
    from = folder.duplicate();
  }
  return ELOOP;
}

// Removes the work files that saves of `name` in `folder` left when their
// run ended before they took the name (killed, say): ".NAME.new-PID-XXXXXX"
// and the older ".NAME.new-PID", only this user's own regular files, judged
// as the start-up leftovers are (sys::OpenFolder::workFileEnded: the
// process gone and no lock held on the file). A folder the user picks to
// save into is seen by no start; the next save of that name tidies it.
void removeEndedSaves(const OpenFolder& folder, const std::string& name) {
  const std::string prefix = "." + name + ".new-";
  for (const std::string& entry : folder.list()) {
    if (entry.compare(0, prefix.size(), prefix) != 0) continue;
    std::string file;
    const long pid = workNamePid(entry, &file);
    struct stat st {};
    if (pid <= 0 || file != name || !folder.entryStatus(entry, st) || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || !folder.workFileEnded(entry, pid))
      continue;
    folder.removeFile(entry);
  }
}

}  // namespace

int openSavedFile(const QString& name) {
  OpenFolder folder;
  std::string target;
  struct stat st {};
  const int err = resolveTarget(OpenFolder(), QFile::encodeName(name).toStdString(), true, folder, target, st);
  if (err != 0 || !S_ISREG(st.st_mode)) {
    errno = err != 0 ? err : st.st_mode == 0 ? ENOENT : S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  // Looked at, not yet opened: what is opened is judged again on its
  // descriptor (a FIFO put in place now is refused, never waited on).
  testpoint::reach("savedfile.looked");
  return folder.openRegular(target, O_RDONLY);
}

struct SaveFile::Parts {
  QString name;
  OpenFolder start;   // the folder `name` is in, when given open
  bool newNameOnly = false;
  bool modeSet = false;
  mode_t mode = 0;
  // Where the new file goes: the open folder, the name there (the target of
  // the user's own link at the name given), the work file's name and
  // descriptor.
  OpenFolder folder;
  std::string target;
  std::string work;
  int fd = -1;
  bool refusedKind = false;
  bool folderRefused = false;
  bool taken = false;
  // A write failed (the caller may not have looked): the file is never put
  // in place, and `writeFailure` says why.
  bool writeFailed = false;
  QString writeFailure;
};

SaveFile::SaveFile() : parts_(std::make_unique<Parts>()) {}

SaveFile::SaveFile(const QString& name) : SaveFile() { parts_->name = name; }

SaveFile::SaveFile(const OpenFolder& folder, const QString& name) : SaveFile() {
  parts_->start = folder.duplicate();
  parts_->name = name;
}

SaveFile::~SaveFile() { drop(); }

void SaveFile::setFileName(const QString& name) {
  if (parts_->fd >= 0) drop();
  parts_->name = name;
}

QString SaveFile::fileName() const {
  if (!parts_->start.ok()) return parts_->name;
  return QFile::decodeName(QByteArray::fromStdString(parts_->start.pathOf(QFile::encodeName(parts_->name).toStdString())));
}

void SaveFile::setNewNameOnly(bool only) { parts_->newNameOnly = only; }

bool SaveFile::refusedKind() const { return parts_->refusedKind; }

bool SaveFile::folderRefused() const { return parts_->folderRefused; }

bool SaveFile::nameTaken() const { return parts_->taken; }

bool SaveFile::fail(int err) { return fail(qt_error_string(err)); }

bool SaveFile::fail(const QString& why) {
  // Dropped first: closing the device would put its own text in place.
  drop();
  setErrorString(why);
  return false;
}

void SaveFile::drop() {
  if (QFile::isOpen()) QFile::close();
  Parts& p = *parts_;
  if (p.fd >= 0) {
    // Only the file this save made goes; whatever else now bears the work
    // name is not ours.
    if (p.folder.entryIs(p.work, p.fd)) p.folder.removeFile(p.work);
    ::close(p.fd);
  }
  p.fd = -1;
  p.writeFailed = false;
  p.writeFailure.clear();
  p.folder = OpenFolder();
  p.target.clear();
  p.work.clear();
}

bool SaveFile::setPermissions(Permissions permissions) {
  parts_->modeSet = true;
  parts_->mode = modeOf(permissions);
  if (parts_->fd >= 0 && ::fchmod(parts_->fd, parts_->mode) != 0) {
    setErrorString(qt_error_string(errno));
    return false;
  }
  return true;
}

bool SaveFile::open(OpenMode mode) {
  if (QFile::isOpen()) return false;
  Parts& p = *parts_;
  drop();
  p.refusedKind = p.folderRefused = p.taken = false;
  if (!(mode & WriteOnly) || (mode & (ReadOnly | Append)))
    return fail(QStringLiteral("A file saved whole is opened for writing only"));
  if (p.name.isEmpty()) return fail(ENOENT);
  struct stat st {};
  const int err = resolveTarget(p.start, QFile::encodeName(p.name).toStdString(), !p.newNameOnly, p.folder, p.target, st);
  p.refusedKind = err == EISDIR;
  if (err != 0) return fail(err);
  const bool existing = S_ISREG(st.st_mode);
  const mode_t keep = st.st_mode & 0777;
  if (p.newNameOnly && st.st_mode != 0) {
    p.taken = true;
    return fail(EEXIST);
  }
  if (S_ISDIR(st.st_mode)) {
    p.refusedKind = true;
    return fail(EISDIR);
  }
  if (st.st_mode != 0 && !existing && !S_ISLNK(st.st_mode)) {
    p.refusedKind = true;
    return fail(QString::fromLatin1(kNotRegular));
  }
  // Anything else is a regular file, a new name, or another user's link,
  // which the new file replaces.
  removeEndedSaves(p.folder, p.target);
  p.fd = p.folder.createWorkFile(workNamePrefix(p.target, "new"), &p.work, p.modeSet || existing ? 0600 : 0666);
  if (p.fd < 0) {
    const int why = errno;
    p.folderRefused = why == EACCES || why == EPERM || why == EROFS;
    return fail(why);
  }
  testpoint::reach("savefile.made");
  if ((p.modeSet || existing) && ::fchmod(p.fd, p.modeSet ? p.mode : keep) != 0) return fail(errno);
  if (!QFile::open(p.fd, mode, DontCloseHandle)) {
    drop();
    return false;
  }
  return true;
}

bool SaveFile::commit() {
  Parts& p = *parts_;
  if (p.fd < 0) return fail(QStringLiteral("The file was not opened for saving"));
  // A write that failed left a gap, whether or not its caller noticed (a
  // closed device no longer tells): the old file stays.
  if (p.writeFailed) {
    const QString why = p.writeFailure;
    return fail(why);
  }
  if (QFile::isOpen()) {
    if (!flush()) return fail(writeFailure(*this));
    QFile::close();   // the descriptor stays open (DontCloseHandle)
  }
  // Written whole: on the disk before it takes the name, and still the very
  // file made (another user of the folder may have renamed it and put
  // something of theirs there).
  if (::fsync(p.fd) != 0) return fail(errno);
  testpoint::reach("savefile.written");
  if (!p.folder.entryIs(p.work, p.fd)) return fail(QString::fromLatin1(kSwapped));
  bool placed = p.folder.rename(p.work, p.folder, p.target, p.newNameOnly);
  if (!placed && p.newNameOnly && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without an exclusive rename: a second link to the file
    // takes the name only when it is free.
    placed = ::linkat(p.folder.fd(), p.work.c_str(), p.folder.fd(), p.target.c_str(), 0) == 0;
    if (placed) ::unlinkat(p.folder.fd(), p.work.c_str(), 0);
  }
  if (!placed) {
    p.taken = p.newNameOnly && errno == EEXIST;
    return fail(errno);
  }
  testpoint::reach("savefile.placed");
  p.folder.sync();
  const bool inPlace = p.folder.entryIs(p.target, p.fd);
  ::close(p.fd);
  p.fd = -1;
  p.work.clear();
  if (!inPlace) return fail(QString::fromLatin1(kSwapped));
  drop();
  return true;
}

void SaveFile::cancelWriting() { drop(); }

qint64 SaveFile::writeData(const char* data, qint64 len) {
  if (parts_->writeFailed) return -1;
  const qint64 n = QFile::writeData(data, len);
  if (n < 0 || error() != NoError) {
    parts_->writeFailed = true;
    parts_->writeFailure = writeFailure(*this);
  }
  return n;
}

bool openWhole(SaveFile& file, QString* why) {
  if (file.open(QIODevice::WriteOnly)) return true;
  if (why) *why = file.errorString();
  return false;
}

bool writeWhole(QFileDevice& file, const QByteArray& bytes, QString* why) {
  for (qsizetype done = 0; done < bytes.size();) {
    // After a short write the next one, for the rest, fails with the reason.
    const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
    if (n <= 0) {
      if (why) *why = writeFailure(file);
      return false;
    }
    done += qsizetype(n);
  }
  return true;
}

QString writeFailure(QFileDevice& file) {
  // Each flush writes what the disk still takes of the buffer; the one that
  // takes nothing sets the system's reason.
  for (qint64 left = file.bytesToWrite(); left > 0 && reasonUnknown(file) && !file.flush();) {
    const qint64 now = file.bytesToWrite();
    if (now >= left) break;
    left = now;
  }
  return file.errorString();
}

bool commitWhole(SaveFile& file, QString* why) {
  if (file.commit()) return true;
  if (why) *why = file.errorString();
  return false;
}

bool saveWhole(const QString& name, const QByteArray& bytes, QString* why) {
  SaveFile file(name);
  return openWhole(file, why) && writeWhole(file, bytes, why) && commitWhole(file, why);
}

QString whyNotRead(const QString& name, int err) {
  if (err == ELOOP) {
    // The link the folder's walk refused, else the file's own name: the
    // last step is not followed when it is another user's link.
    const std::string refused = OpenFolder::refusedLink();
    return QStringLiteral("the link %1 belongs to another user and is not followed")
        .arg(refused.empty() ? name : QFile::decodeName(refused.c_str()));
  }
  if (err == EINVAL) return QStringLiteral("it is not a regular file");
  return QString::fromLocal8Bit(std::strerror(err));
}

QString refusedLinkOwner(const QString& name) {
  const std::string refused = OpenFolder::refusedLink();
  std::string folder, entry;
  splitPath(refused.empty() ? QFile::encodeName(name).toStdString() : refused, folder, entry);
  struct stat st {};
  if (!OpenFolder::openFollowing(folder).entryStatus(entry, st) || !S_ISLNK(st.st_mode)) return QString();
  return QString::fromLocal8Bit(userNameOf(st.st_uid));
}

}  // namespace sys
