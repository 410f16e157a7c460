#include "platform/sys/Paths.h"

#include "platform/dbe/Alias.h"
#include "platform/sys/PrivateFolder.h"
#include "platform/sys/UserConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace sys {

namespace {
QString ensured(const QString& path) {
  QDir().mkpath(path);
  return path;
}

// What was said of the configuration folder since it was last reported.
QSet<QString>& configNotes() {
  static QSet<QString> notes;
  return notes;
}

QString xdg(const char* var, const QString& fallbackUnderHome) {
  const QString v = qEnvironmentVariable(var);
  if (!v.isEmpty()) return v;
  return QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
}
}  // namespace

QString programDir() {
  const QString env = qEnvironmentVariable("OMBREX_HOME");
  if (!env.isEmpty()) return QDir::cleanPath(env);
  const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
  // An installed program (its delivered files in ../share/ombrex) keeps the
  // user's files in the user's data folder even where it could write beside
  // itself; a portable one (the build tree) keeps them beside the program.
  const bool installed = !exeDir.isEmpty() && !QFileInfo(exeDir + QStringLiteral("/share/ombrex")).isDir() &&
                         QFileInfo(exeDir + QStringLiteral("/../share/ombrex")).isDir();
  if (!exeDir.isEmpty() && !installed && QFileInfo(exeDir).isWritable()) return exeDir;
  return ensured(xdg("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/ombrex"));
}

QString deliveredDir() {
  const QString env = qEnvironmentVariable("OMBREX_SHARE");
  if (!env.isEmpty()) return QFileInfo(env).isDir() ? QDir::cleanPath(env) : QString();
  if (!QCoreApplication::instance()) return QString();
  const QString exeDir = QCoreApplication::applicationDirPath();
  for (const char* relative : {"share/ombrex", "../share/ombrex"}) {
    const QString dir = QDir::cleanPath(exeDir + QLatin1Char('/') + QLatin1String(relative));
    if (QFileInfo(dir).isDir()) return dir;
  }
  return QString();
}

void useDeliveredEngineConfig() {
  const QString delivered = deliveredDir();
  dbe::AliasRegistry::setDeliveredConfig(
      delivered.isEmpty() ? std::string() : joinPath(delivered, QStringLiteral("engine.cfg")).toStdString());
}

namespace {
// The user's configuration folder, made and judged (ensureUserConfigFolder);
// what was found is kept for userConfigProblems, and `usable` says whether
// the folder may hold the configuration.
QString checkedConfigDir(bool* usable) {
  std::string narrowed;
  const std::string problem = ensureUserConfigFolder(&narrowed);
  if (!narrowed.empty()) configNotes().insert(QString::fromLocal8Bit(narrowed));
  if (!problem.empty()) configNotes().insert(QString::fromLocal8Bit(problem));
  if (usable) *usable = problem.empty();
  return QFile::decodeName(userConfigPath().c_str());
}
}  // namespace

QString userConfigDir() {
  // Made 0700 (narrowed when the user's own folder is open to others); what
  // is wrong with it is said by userConfigProblems and keeps the files in it
  // from being used.
  return checkedConfigDir(nullptr);
}

QStringList userConfigProblems() {
  bool usable = false;
  const QString folder = checkedConfigDir(&usable);
  QStringList out(configNotes().begin(), configNotes().end());
  out.sort();
  configNotes().clear();
  if (!usable) return out;   // said above: nothing in it is used
  // Each file with what goes on without it. (The engine's configuration
  // says its own reason where the program goes on without it.)
  const struct {
    QString path;
    const char* without;
  } files[] = {
      {joinPath(folder, QStringLiteral("userstore.json")), nullptr},
      {joinPath(folder, QStringLiteral("ACUSTOM.DIC")),
       "Spelling goes on without it, and the words you add are known for this run only."},
  };
  for (const auto& file : files) {
    std::string problem = userConfigFileProblem(QFile::encodeName(file.path).toStdString());
    if (problem.empty()) continue;
    if (file.without) problem += std::string(" ") + file.without;
    out << QString::fromLocal8Bit(problem);
  }
  return out;
}

QString machineConfigDir() {
  const QString env = qEnvironmentVariable("OMBREX_MACHINE_DIR");
  return env.isEmpty() ? QStringLiteral("/etc/ombrex") : env;
}

QString runtimeDir(QString* error) {
  std::string problem;
  const std::string folder = runtimeFolder(&problem);
  if (error) *error = QString::fromLocal8Bit(problem);
  return QFile::decodeName(folder.c_str());
}

QString joinPath(const QString& a, const QString& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  const bool aSlash = a.endsWith(QLatin1Char('/'));
  const bool bSlash = b.startsWith(QLatin1Char('/'));
  if (aSlash && bSlash) return a + b.mid(1);
  if (aSlash || bSlash) return a + b;
  return a + QLatin1Char('/') + b;
}

namespace {
// typedFolder's rule, for a folder or a file (`what`).
QString typedPath(const QString& typed, const char* what, QString* error) {
  if (error) error->clear();
  const QString path = typed.trimmed();
  if (path.isEmpty()) return QString();
  if (path == QLatin1String("~")) return QDir::homePath();
  if (path.startsWith(QLatin1String("~/"))) return joinPath(QDir::homePath(), path.mid(2));
  if (QDir::isAbsolutePath(path)) return path;
  if (error)
    *error = QStringLiteral("'%1' is not a full %3: here it would mean %2.  Type the %3 from \"/\", or "
                            "from \"~/\" for a %3 in your home folder.")
                 .arg(path, QDir::cleanPath(joinPath(QDir::currentPath(), path)), QLatin1String(what));
  return QString();
}
}  // namespace

QString typedFolder(const QString& typed, QString* error) { return typedPath(typed, "folder", error); }

QString typedFile(const QString& typed, QString* error) { return typedPath(typed, "file", error); }

}  // namespace sys
