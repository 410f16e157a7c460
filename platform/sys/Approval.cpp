#include "platform/sys/Approval.h"

#include "platform/sys/OpenFolder.h"
#include "platform/sys/UserStore.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys::approval {

namespace {

const char* const kStoreKey = "Approved programs";
const char* const kQuestion = "The shared settings name the program %1 to %2. It was not set by you. Start it?";
const char* const kWhere = "The setting is in %1.";
const char* const kWhereOwned = "The setting is in %1, a file of %2.";

// Approvals given in this run that the store could not keep.
QHash<QString, QString>& session() {
  static QHash<QString, QString> approved;
  return approved;
}

bool trustedOwner(uid_t uid) { return uid == geteuid() || uid == 0; }

bool othersMayWrite(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

QString userName(uid_t uid) {
  if (const passwd* pw = getpwuid(uid); pw && pw->pw_name && *pw->pw_name) return QString::fromLocal8Bit(pw->pw_name);
  return QStringLiteral("user %1").arg(uid);
}

QString sourcePath(const Source& source) {
  return QDir::cleanPath(QFileInfo(source.folder).absoluteFilePath() + QLatin1Char('/') + source.file);
}

// The entry is the source file or a file the table engine keeps beside it.
bool belongsToSource(const QString& entry, const QString& file) {
  if (entry.compare(file, Qt::CaseInsensitive) == 0) return true;
  return entry.size() > file.size() && entry.at(file.size()) == QLatin1Char('-') &&
         entry.left(file.size()).compare(file, Qt::CaseInsensitive) == 0;
}

// What is compared with the approval: the command, where its program really
// is, and, when someone else can change the program file, that file's
// identity.
QString record(const QStringList& command) {
  QJsonObject o;
  o.insert(QStringLiteral("command"), QJsonArray::fromStringList(command));
  const QString program = command.value(0);
  o.insert(QStringLiteral("file"), QFileInfo(program).canonicalFilePath());
  struct stat st {};
  QString identity;
  if (!program.isEmpty() && ::stat(QFile::encodeName(program).constData(), &st) == 0 &&
      (!trustedOwner(st.st_uid) || othersMayWrite(st)))
    identity = QStringLiteral("%1:%2:%3:%4:%5.%6:%7.%8")
                   .arg(st.st_uid)
                   .arg(quint64(st.st_dev))
                   .arg(quint64(st.st_ino))
                   .arg(qint64(st.st_size))
                   .arg(qint64(st.st_mtim.tv_sec))
                   .arg(qint64(st.st_mtim.tv_nsec))
                   .arg(qint64(st.st_ctim.tv_sec))
                   .arg(qint64(st.st_ctim.tv_nsec));
  o.insert(QStringLiteral("identity"), identity);
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString storeKey(const QString& place) { return QString::fromLatin1(kStoreKey) + QLatin1Char('\\') + place; }

bool isApproved(const QString& place, const QString& source, const QString& value) {
  if (UserStore().readString(storeKey(place), source) == value) return true;
  return session().value(place + QLatin1Char('\n') + source) == value;
}

void remember(const QString& place, const QString& source, const QString& value) {
  try {
    UserStore store;
    if (store.readString(storeKey(place), source) != value) store.writeString(storeKey(place), source, value);
  } catch (const RegistryError&) {
    // Kept for this run only: the question comes again in the next one.
    session().insert(place + QLatin1Char('\n') + source, value);
  }
}

}  // namespace

QString resolveProgram(const QString& word) {
  const QString w = word.trimmed();
  if (w.isEmpty()) return QString();
  if (!w.contains(QLatin1Char('/'))) return QStandardPaths::findExecutable(w);
  const QFileInfo info(w);
  return info.isFile() && info.isExecutable() ? QDir::cleanPath(info.absoluteFilePath()) : QString();
}

bool isPrivate(const Source& source, QString* ownerName) {
  if (ownerName) ownerName->clear();
  const OpenFolder folder = OpenFolder::openFollowing(QFile::encodeName(source.folder).toStdString());
  struct stat st {};
  if (!folder.ok() || !folder.status(st)) return false;
  bool alone = trustedOwner(st.st_uid) && !othersMayWrite(st);
  for (const std::string& name : folder.list()) {
    const QString entry = QFile::decodeName(name.c_str());
    if (!belongsToSource(entry, source.file)) continue;
    struct stat es {};
    if (!folder.entryStatus(name, es)) return false;
    if (ownerName && ownerName->isEmpty() && es.st_uid != geteuid() &&
        entry.compare(source.file, Qt::CaseInsensitive) == 0)
      *ownerName = userName(es.st_uid);
    // A link is judged as another user's setting: what it names may change.
    if (S_ISLNK(es.st_mode) || !trustedOwner(es.st_uid) || othersMayWrite(es)) alone = false;
  }
  return alone;
}

QString shownCommand(const QStringList& command) {
  QStringList shown;
  for (const QString& word : command) {
    const bool quote = word.isEmpty() || word.contains(QLatin1Char(' ')) || word.contains(QLatin1Char('"')) ||
                       word.contains(QLatin1Char('\t'));
    shown << (quote ? QLatin1Char('"') + word + QLatin1Char('"') : word);
  }
  return shown.join(QLatin1Char(' '));
}

bool mayRun(const Request& request, QWidget* parent) {
  if (request.command.isEmpty() || request.command.first().isEmpty()) return false;
  const QString source = sourcePath(request.source);
  const QString value = record(request.command);
  QString owner;
  if (isPrivate(request.source, &owner)) {
    // What the user set alone is theirs; kept as approved should the folder
    // be shared later.
    remember(request.place, source, value);
    return true;
  }
  if (isApproved(request.place, source, value)) return true;
  const QString where = owner.isEmpty() ? QString::fromUtf8(kWhere).arg(source)
                                        : QString::fromUtf8(kWhereOwned).arg(source, owner);
  const QString question =
      QString::fromUtf8(kQuestion).arg(shownCommand(request.command), request.purpose) + QStringLiteral("\n\n") + where;
  if (ui::messageBox(question, QString(), ui::Icon::Warning, ui::Buttons::YesNo, ui::Sound::Exclamation, parent) !=
      ui::IdYes)
    return false;
  remember(request.place, source, value);
  return true;
}

void recordOwn(const QString& place, const Source& source, const QStringList& command) {
  if (command.isEmpty() || command.first().isEmpty()) return;
  remember(place, sourcePath(source), record(command));
}

}  // namespace sys::approval
