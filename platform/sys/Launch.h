#pragma once
// Starting the companion programs and handing addresses to the desktop.
//
// Companion programs (obimport, obbackup, ...) are installed beside the
// running executable; they are looked for and started there, never in the
// program folder (which holds the user's settings and data). Tests name
// another folder through setCompanionDirForTesting.
//
// The desktop opener hands a web or mail address to the desktop's handler
// (xdg-open, the system's).
// Only mailto:, http:, https: and tel: addresses are handed on (safeDesktopUrl);
// tests install a hook that records each address and can refuse it.
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace sys {

// ---- companion programs -------------------------------------------------------------------
// The folder the companion programs are looked for in: the running
// executable's folder, or the test folder.
QString companionDir();
// The full path of the companion program `fileName` (it may not exist).
QString companionPath(const QString& fileName);
// Starts `path` without waiting for it, in the user's home folder; false
// when it could not be started.
bool startDetached(const QString& path, const QStringList& arguments = {});

// ---- desktop opener ---------------------------------------------------------------------------
// True when `url` may be handed to the desktop: a mailto:, http:, https: or tel:
// address (scheme compared without regard to case) with something after the scheme.
bool isSafeDesktopUrl(const QUrl& url);
// The address a typed e-mail or web text stands for: a text that begins with
// a scheme ("mailto:", "https:", "file:" ...) as it is; one with an at sign
// gets "mailto:" in front; any other "http://" in front. A mailto: address
// is the plain address, without any query ("?attach=...", "?subject=...").
// Check the result with isSafeDesktopUrl (openDesktopUrl does).
QUrl addressFromText(const QString& text);
// True for a mailto: address (scheme compared without regard to case).
bool isMailto(const QUrl& url);
// The mailto: address handed to the mail program: the plain addresses (cut
// at a "?", written or encoded; percent-encoded where a name holds "&", "="
// and the like), and with `keepSubjectAndBody` the address's subject and
// body; every other field (attach, cc, headers) is dropped. Addresses that
// are not plain (a line break, "&attach=..." after the "@") give a mailto:
// address without an address, which is never handed on.
QUrl mailtoHandOff(const QUrl& url, bool keepSubjectAndBody);
// Hands `url` to the desktop through its opener, xdg-open, the system's
// (sys::approval::systemProgram); false when it is not a safe address or the
// desktop reports failure (nothing is opened then). Without an opener that
// may run, `why` gets a sentence for the user: which program was not used
// and why (or that there is none), and the address to copy. A mailto:
// address goes as mailtoHandOff(url, true) makes it.
bool openDesktopUrl(const QUrl& url, QString* why = nullptr);

namespace testing {
// A folder standing in for the executable's; empty restores it.
void setCompanionDirForTesting(const QString& dir);
// From now on openDesktopUrl hands each safe address to `hook` instead of the
// desktop; its answer is the result. An empty function removes the hook.
void setDesktopHook(std::function<bool(const QUrl&)> hook);
// A hook that records every address handed on and answers `accept`.
void recordDesktopUrls(bool accept = true);
// The addresses recorded since recordDesktopUrls, oldest first.
const QList<QUrl>& openedDesktopUrls();
}  // namespace testing

}  // namespace sys
