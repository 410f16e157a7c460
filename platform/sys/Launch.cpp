#include "platform/sys/Launch.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "platform/sys/Paths.h"

namespace sys {

namespace {

QString& companionDirOverride() {
  static QString dir;
  return dir;
}

std::function<bool(const QUrl&)>& desktopHook() {
  static std::function<bool(const QUrl&)> hook;
  return hook;
}

QList<QUrl>& recorded() {
  static QList<QUrl> urls;
  return urls;
}

}  // namespace

QString companionDir() {
  if (!companionDirOverride().isEmpty()) return companionDirOverride();
  return QCoreApplication::applicationDirPath();
}

QString companionPath(const QString& fileName) { return joinPath(companionDir(), fileName); }

bool startDetached(const QString& path, const QStringList& arguments) {
  return QProcess::startDetached(path, arguments);
}

bool isSafeDesktopUrl(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
  if (scheme == QLatin1String("tel")) return !url.path().isEmpty();
  return false;
}

QUrl addressFromText(const QString& text) {
  const QString t = text.trimmed();
  // A scheme is letters, digits, '+', '-' (no dot, so "www.x.org:8080" is a host).
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+-]*:"));
  if (scheme.match(t).hasMatch()) return QUrl(t, QUrl::TolerantMode);
  if (t.contains(QLatin1Char('@'))) return QUrl(QStringLiteral("mailto:") + t, QUrl::TolerantMode);
  return QUrl(QStringLiteral("http://") + t, QUrl::TolerantMode);
}

bool openDesktopUrl(const QUrl& url) {
  if (!isSafeDesktopUrl(url)) return false;
  if (desktopHook()) return desktopHook()(url);
  // The desktop's opener says when it found nothing to open the address with
  // (no browser, no mail program): wait a moment for that answer. An opener
  // still running by then has handed the address on; it finishes by itself.
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return QDesktopServices::openUrl(url);
  auto* run = new QProcess(QCoreApplication::instance());
  run->setProgram(opener);
  run->setArguments({QString::fromUtf8(url.toEncoded())});
  run->setStandardOutputFile(QProcess::nullDevice());
  run->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(run, &QProcess::finished, run, &QObject::deleteLater);
  run->start();
  if (!run->waitForStarted()) {
    run->deleteLater();
    return false;
  }
  constexpr int kAnswerWaitMs = 3000;
  if (!run->waitForFinished(kAnswerWaitMs)) return true;
  return run->exitStatus() == QProcess::NormalExit && run->exitCode() == 0;
}

namespace testing {

void setCompanionDirForTesting(const QString& dir) { companionDirOverride() = dir; }

void setDesktopHook(std::function<bool(const QUrl&)> hook) { desktopHook() = std::move(hook); }

void recordDesktopUrls(bool accept) {
  recorded().clear();
  desktopHook() = [accept](const QUrl& url) {
    recorded().append(url);
    return accept;
  };
}

const QList<QUrl>& openedDesktopUrls() { return recorded(); }

}  // namespace testing

}  // namespace sys
