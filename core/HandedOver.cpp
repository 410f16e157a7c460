/*
 * Reaches the user's folder of outside edits and gathers the paths each hand-off's record says its
 * edit was carried back to. OpenEditsFolder opens the private runtime folder by name, then reaches
 * and checks "edits" through that open folder, so nothing below it is looked up by path again.
 * DocumentsHandedOver lists that folder and opens each entry with the hand-off prefix. It reads
 * each record with ReadRecord and keeps only absolute targets, cleaned so they compare like
 * HandedOver::has does.
 */
#include "core/HandedOver.h"

#include "platform/sys/PrivateFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace handedover {

sys::OpenFolder OpenEditsFolder(bool make, QString* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = QFile::decodeName(QByteArray::fromStdString(why));
    return sys::OpenFolder();
  };
  std::string why;
  const std::string runtime = sys::runtimeFolder(&why);
  if (runtime.empty()) return fail(why);
  // The runtime folder was checked by its name: what is opened is checked
  // again, and everything below it is reached through it.
  const sys::OpenFolder open = sys::OpenFolder::open(runtime);
  if (!open.ok())
    return fail("The folder " + runtime + " cannot be opened: " + sys::OpenFolder::whyNotOpened(errno) + ".");
  if (!open.isPrivate()) return fail("The folder " + runtime + " is not used for private files: it is not private.");
  const std::string name = "edits", path = open.pathOf(name);
  sys::OpenFolder edits = open.child(name);
  // errno is kept at once, since later calls may overwrite it and the reasons given below rest on
  // it.
  int err = errno;
  if (!edits.ok() && err == ENOENT && make) {
    edits = open.makeFolder(name, 0700);
    err = errno;
    if (!edits.ok() && err != EEXIST)
      return fail("The folder " + path + " cannot be made: " + std::strerror(err) + ".");
    if (!edits.ok()) {
      edits = open.child(name);   // made by another run meanwhile
      err = errno;
    }
  }
  if (!edits.ok()) {
    struct stat st {};
    const bool seen = open.entryStatus(name, st);
    // A failed open is explained by what the entry is, looked at without following it: a link,
    // something other than a folder, or else the error of the last open or make.
    const std::string reason = seen && S_ISLNK(st.st_mode)   ? std::string("it is a link")
                               : seen && !S_ISDIR(st.st_mode) ? std::string("it is not a folder")
                                                              : std::string(std::strerror(err));
    return fail("The folder " + path + " is not used for private files: " + reason + ".");
  }
  if (!edits.isPrivate())
    return fail("The folder " + path + " is not used for private files: " +
                (edits.isMine() ? "other users have rights to it" : "it belongs to another user") + ".");
  return edits;
}

std::optional<QJsonObject> ReadRecord(const sys::OpenFolder& handOff) {
  const int fd = handOff.openRegular(kRecordName, O_RDONLY | O_NONBLOCK, true);
  if (fd < 0) return std::nullopt;
  QFile f;
  // QFile takes over the descriptor only when its open succeeds, so here it is closed by hand.
  if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return std::nullopt;
  }
  const QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) return std::nullopt;
  // Bytes that are not a JSON object give an empty object, not none; DocumentsHandedOver then
  // finds no target string and adds nothing.
  return QJsonDocument::fromJson(bytes).object();
}

bool HandedOver::has(const QString& path) const {
  // Both sides are cleaned paths, so "/a/./b" matches a stored "/a/b"; an empty path never
  // matches.
  return !path.isEmpty() && documents.contains(QDir::cleanPath(path));
}

HandedOver DocumentsHandedOver() {
  HandedOver handed;
  // Looked for, never made: a user who handed nothing over has none.
  const sys::OpenFolder parent = OpenEditsFolder(false, nullptr);
  if (!parent.ok()) return handed;
  const std::string prefix = sys::kHandOffPrefix;
  for (const std::string& name : parent.list()) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // Read, not taken over: the record of a run that still goes on too.
    const sys::OpenFolder folder = parent.child(name);
    if (!folder.ok() || !folder.isPrivate()) continue;
    const std::optional<QJsonObject> record = ReadRecord(folder);
    if (!record) continue;
    const QString target = record->value(QLatin1String(kTargetKey)).toString();
    // A missing, non-string or relative target adds nothing.
    if (QDir::isAbsolutePath(target)) handed.documents.insert(QDir::cleanPath(target));
  }
  return handed;
}

}  // namespace handedover
