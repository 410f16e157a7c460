#include "platform/ui/spell/SpellChecker.h"

#include "platform/sys/Paths.h"
#include "platform/sys/UserConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <hunspell.hxx>

#include <optional>
#include <utility>

namespace ui::spell {

QList<WordSpan> SpellWords(const QString& text) {
  static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+(?:['\\x{2019}][\\p{L}\\p{N}]+)*"));
  static const QRegularExpression digit(QStringLiteral("\\p{N}"));
  QList<WordSpan> out;
  for (auto it = word.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (m.captured().contains(digit)) continue;
    out.append({static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength())});
  }
  return out;
}

struct SpellChecker::Impl {
  std::unique_ptr<Hunspell> hunspell;
  QString userList;
  QString refusal;   // why the user's list is not used; empty when it is
  QSet<QString> userWords;
  // The notice of the first word kept for this run only, set once; what is
  // left of it for takeNotice() (empty once taken).
  std::optional<QString> notice;
};

SpellChecker::SpellChecker(const QString& affPath, const QString& dicPath, const QString& userListPath)
    : d(std::make_unique<Impl>()) {
  d->userList = userListPath;
  if (QFileInfo::exists(affPath) && QFileInfo::exists(dicPath))
    d->hunspell = std::make_unique<Hunspell>(QFile::encodeName(affPath).constData(),
                                             QFile::encodeName(dicPath).constData());
  // A word list others could have written is not used, nor added to.
  // (The reason is given only for a list that is there and not used.)
  std::string bytes, problem;
  if (!userListPath.isEmpty()) sys::readUserConfigFile(QFile::encodeName(userListPath).toStdString(), bytes, problem);
  d->refusal = QString::fromLocal8Bit(problem);
  if (!bytes.empty()) {
    const QStringList lines =
        QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).split(QRegularExpression(QStringLiteral("[\r\n]+")));
    for (const QString& line : lines) {
      const QString w = line.trimmed();
      if (w.isEmpty()) continue;
      d->userWords.insert(w);
      if (d->hunspell) d->hunspell->add(w.toStdString());
    }
  }
}

SpellChecker::~SpellChecker() = default;

QString SpellChecker::userListPath() { return QDir(sys::userConfigDir()).filePath(QStringLiteral("ACUSTOM.DIC")); }

SpellChecker& SpellChecker::instance() {
  QString dir = qEnvironmentVariable("OMBREX_DICT_DIR");
  if (dir.isEmpty()) dir = QStringLiteral("/usr/share/hunspell");
  static SpellChecker checker(QDir(dir).filePath(QStringLiteral("en_US.aff")),
                              QDir(dir).filePath(QStringLiteral("en_US.dic")), userListPath());
  return checker;
}

bool SpellChecker::isOpen() const { return d->hunspell != nullptr; }

bool SpellChecker::check(const QString& word) const {
  if (!d->hunspell || word.isEmpty() || d->userWords.contains(word)) return true;
  return d->hunspell->spell(word.toStdString());
}

QStringList SpellChecker::suggest(const QString& word, int max) const {
  QStringList out;
  if (!d->hunspell) return out;
  for (const std::string& s : d->hunspell->suggest(word.toStdString())) {
    if (out.size() >= max) break;
    out << QString::fromStdString(s);
  }
  return out;
}

bool SpellChecker::addWord(const QString& word) {
  if (word.isEmpty()) return true;
  if (d->userWords.contains(word)) return true;
  d->userWords.insert(word);
  if (d->hunspell) d->hunspell->add(word.toStdString());
  // A list that is not used is neither replaced nor written through: the
  // word is known for this run, and the first such word of the run says so.
  QString problem = d->refusal;
  if (problem.isEmpty() && !d->userList.isEmpty()) {
    problem = QString::fromLocal8Bit(sys::userConfigFileProblem(QFile::encodeName(d->userList).toStdString()));
    if (problem.isEmpty()) {
      QFile f(d->userList);
      const QByteArray line = word.toUtf8() + '\n';
      if (f.open(QIODevice::Append) && f.write(line) == line.size() && f.flush()) return true;
      problem = QStringLiteral("Your word list %1 cannot be written: %2.").arg(d->userList, f.errorString());
    }
  }
  if (!problem.isEmpty() && !d->notice)
    d->notice = QStringLiteral("\"%1\" and any word added after it are known for this run only.\n\n%2").arg(word, problem);
  return false;
}

QString SpellChecker::takeNotice() { return d->notice ? std::exchange(*d->notice, QString()) : QString(); }

}  // namespace ui::spell
