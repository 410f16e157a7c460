#pragma once
// Settings written as another member of a shared folder would write them:
// the file becomes another user's (the test runs as root), or, run as an
// ordinary user, its folder becomes one others may write (openToOthers).
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace otheruser {

constexpr uid_t kUid = 4242;
// A group number no group has: nobody can tell who is in it, so it counts
// as a group others are in.
constexpr gid_t kGid = 4242;

// The name the approval question gives the other user's files.
inline QString ownerName() { return QStringLiteral("user %1").arg(kUid); }

// Lets others write `path` (a file or folder; its other mode bits stay):
// run as root, its group becomes kGid and may write it; run as an ordinary
// user, whose own group may have nobody else in it (a user-private group
// counts as the user), anyone may write it.
inline void openToOthers(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(name.constData(), &st) != 0) return;
  if (geteuid() == 0) {
    (void)::lchown(name.constData(), static_cast<uid_t>(-1), kGid);
    (void)::chmod(name.constData(), (st.st_mode & 07777) | S_IWGRP);
  } else {
    (void)::chmod(name.constData(), (st.st_mode & 07777) | S_IWOTH);
  }
}

// How the approval says what openToOthers did, after the file or folder.
inline QString writtenBy() {
  return geteuid() == 0 ? QStringLiteral("may be written by its group (group %1)").arg(kGid)
                        : QStringLiteral("may be written by anyone");
}

// Makes `path` (a file) another user's setting.
inline void handOver(const QString& path) {
  if (geteuid() == 0) {
    (void)::chown(QFile::encodeName(path).constData(), kUid, kUid);
  } else {
    openToOthers(QFileInfo(path).absolutePath());
  }
}

// Writes `content` into `path` in place and hands it over.
inline bool write(const QString& path, const QByteArray& content) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const bool ok = f.write(content) == content.size();
  f.close();
  handOver(path);
  return ok;
}

// A group of the test's own, made only when the test runs as root (ok()
// false otherwise): its one member is root, the user running the test,
// until addOther() puts the user "nobody" in it too. Removed when the
// object goes.
class OwnGroup {
 public:
  OwnGroup() {
    if (geteuid() != 0) return;
    name_ = QStringLiteral("ombrext%1").arg(::getpid());
    if (!run({QStringLiteral("groupadd"), name_}) || !run({QStringLiteral("gpasswd"), QStringLiteral("-a"), QStringLiteral("root"), name_})) return;
    if (const group* g = ::getgrnam(name_.toLatin1().constData())) {
      gid_ = g->gr_gid;
      ok_ = true;
    }
  }
  ~OwnGroup() {
    if (!name_.isEmpty()) run({QStringLiteral("groupdel"), name_});
  }
  OwnGroup(const OwnGroup&) = delete;
  OwnGroup& operator=(const OwnGroup&) = delete;

  bool ok() const { return ok_; }
  gid_t gid() const { return gid_; }
  bool addOther() { return run({QStringLiteral("gpasswd"), QStringLiteral("-a"), QStringLiteral("nobody"), name_}); }

 private:
  static bool run(const QStringList& command) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(command.first(), command.mid(1));
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
  QString name_;
  gid_t gid_ = 0;
  bool ok_ = false;
};

}  // namespace otheruser
