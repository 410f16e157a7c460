#include "platform/sys/Launch.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QUrlQuery>

#include "platform/sys/Approval.h"
#include "platform/sys/Mail.h"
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
  // In the user's home folder, never the shared folder this one runs in.
  QProcess process;
  process.setProgram(path);
  process.setArguments(arguments);
  approval::prepareStart(process);
  return process.startDetached();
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
  if (scheme.match(t).hasMatch()) {
    const QUrl url(t, QUrl::TolerantMode);
    return isMailto(url) ? mailtoHandOff(url, false) : url;
  }
  if (t.contains(QLatin1Char('@'))) return mailtoHandOff(QUrl(QStringLiteral("mailto:") + t, QUrl::TolerantMode), false);
  return QUrl(QStringLiteral("http://") + t, QUrl::TolerantMode);
}

bool isMailto(const QUrl& url) { return url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0; }

namespace {

// True when `addresses` (decoded, separated by commas) are each one plain
// address whose domain is dot-separated names of letters, digits and hyphens.
bool isMailtoAddressList(const QString& addresses) {
  const QStringList parts = addresses.split(QLatin1Char(','));
  for (QString part : parts) {
    while (part.startsWith(QLatin1Char(' '))) part.remove(0, 1);
    while (part.endsWith(QLatin1Char(' '))) part.chop(1);
    if (!mail::isPlainAddress(part)) return false;
    // The domain: dot-separated names of letters, digits and hyphens, so
    // nothing after the "@" can read as a further field ("&attach=...").
    const QStringList labels = part.mid(part.indexOf(QLatin1Char('@')) + 1).split(QLatin1Char('.'));
    for (const QString& label : labels) {
      if (label.isEmpty()) return false;
      for (QChar c : label)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-')) return false;
    }
  }
  return true;
}

}  // namespace

QUrl mailtoHandOff(const QUrl& url, bool keepSubjectAndBody) {
  // The address ends where a query would begin, spelled out or encoded.
  QString address = url.path(QUrl::FullyDecoded);
  address.truncate(address.indexOf(QLatin1Char('?')) < 0 ? address.size() : address.indexOf(QLatin1Char('?')));
  address = address.trimmed();
  QUrl out;
  out.setScheme(QStringLiteral("mailto"));
  // Anything but plain addresses (a line break, a field before any "?")
  // leaves the address empty: nothing is handed on.
  if (!isMailtoAddressList(address)) return out;
  // Characters a name may hold but a mailto: address must not show as
  // they are ("&", "=", "/", "%" ...) are percent-encoded.
  QStringList encoded;
  for (const QString& part : address.split(QLatin1Char(',')))
    encoded << QString::fromLatin1(QUrl::toPercentEncoding(part.trimmed(), "@!$'*+"));
  out.setPath(encoded.join(QLatin1Char(',')), QUrl::StrictMode);
  if (!keepSubjectAndBody || !url.hasQuery()) return out;
  QStringList kept;
  for (const char* name : {"subject", "body"}) {
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyEncoded)) {
      if (key.compare(QLatin1String(name), Qt::CaseInsensitive) != 0) continue;
      kept << QLatin1String(name) + QLatin1Char('=') + value;
      break;
    }
  }
  if (!kept.isEmpty()) out.setQuery(kept.join(QLatin1Char('&')), QUrl::StrictMode);
  return out;
}

bool openDesktopUrl(const QUrl& url, QString* why) {
  if (why) why->clear();
  if (!isSafeDesktopUrl(url)) return false;
  const QUrl handed = isMailto(url) ? mailtoHandOff(url, true) : url;
  if (!isSafeDesktopUrl(handed)) return false;
  if (desktopHook()) return desktopHook()(handed);
  // The desktop's opener is the system's (found where the system keeps it,
  // and judged); without one nothing else looks the name up on PATH again:
  // the address is shown to copy.
  const approval::SystemProgram opener = approval::systemProgram({QStringLiteral("xdg-open")});
  if (opener.path.isEmpty()) {
    if (why)
      *why = QStringLiteral("The address %1 was not handed to the desktop: %2. Copy it from here to open it yourself.")
                 .arg(QString::fromUtf8(handed.toEncoded()),
                      opener.notUsed.isEmpty()
                          ? QStringLiteral("the desktop's opener xdg-open (package xdg-utils) is not installed")
                          : opener.notUsed);
    return false;
  }
  // The desktop's opener says when it found nothing to open the address with
  // (no browser, no mail program): wait a moment for that answer. An opener
  // still running by then has handed the address on; it finishes by itself.
  auto* run = new QProcess(QCoreApplication::instance());
  run->setProgram(opener.path);
  run->setArguments({QString::fromUtf8(handed.toEncoded())});
  approval::prepareStart(*run);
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
