#pragma once
// File and folder choices. Each returns the chosen name, or an empty
// text when the user cancelled.
//
// Filters may be written either way: "Wav files|*.wav|All files|*.*" (pairs
// of description and patterns, patterns separated by ';') or Qt's
// "Wav files (*.wav);;All files (*)".
//
// Tests answer the dialogs through the hook below, as they answer message
// boxes: with the hook on no dialog is shown, each dialog takes the next
// queued name, and a dialog that finds none is reported and cancelled.
#include <QList>
#include <QString>

class QColor;
class QFont;
class QWidget;

namespace ui {

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir = QString(),
                        const QString& filter = QString());
// The same, with entry `filterIndex` (from 1) of the filter chosen at the
// start and, with `ignoreCase`, its patterns matching names without regard to
// case ("*.dbf" lists LIST.DBF too).
QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        int filterIndex, bool ignoreCase);
// `defaultSuffix` (without the dot) is added to a name typed without one.
// With `confirmOverwrite` the dialog asks before an existing file is chosen.
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir = QString(),
                        const QString& filter = QString(), const QString& defaultSuffix = QString(),
                        bool confirmOverwrite = true);
QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir = QString());
// A font with its colour: the font dialog, then the colour dialog (Qt's font
// dialog offers no colour). Both start from `font` and `color`; true when
// the user confirmed both, and only then are they changed. A size outside
// the dialog's list (6 to 72 points) is refused with a message (false).
bool chooseFontAndColor(QWidget* parent, const QString& caption, QFont& font, QColor& color);
// The font the font dialog starts on for `font`: a family that is not
// installed (a stored "Arial") is drawn in another, and the dialog starts on
// that one, the family the user sees, so that OK keeps what is shown.
QFont fontDialogStart(const QFont& font);

// The print choice (a printer or a PDF file) is ui::print::choosePrint in
// platform/ui/print/PrintJob.h; tests answer it through this hook too.

// A one-line text question (caption, prompt, preset text). False when the
// user cancelled; `text` then keeps its value. Tests answer it through the
// hook below (an empty queued name is Cancel).
bool inputQuery(QWidget* parent, const QString& caption, const QString& prompt, QString& text);

// A filter in Qt's form (see above).
QString qtFileFilter(const QString& filter);
// A name pattern that matches without regard to case: "*.dbf" gives
// "*.[dD][bB][fF]".
QString caseInsensitivePattern(const QString& pattern);

// ---- test hook ---------------------------------------------------------------
namespace testing {

enum class DialogKind { OpenFile, SaveFile, Directory, Print, FontAndColor, Input };

struct ShownDialog {
  DialogKind kind;
  QString caption;
  QString dir;      // starting folder, the current printer or PDF file, or the
                    // starting font and colour (fontAndColorAnswer)
  QString filter;   // as the caller gave it
  QString answer;
  int filterIndex = 1;  // the filter entry chosen at the start (open dialogs)
};

// Queues the answer of the next dialog, whatever its kind (a file or folder
// name, a printer name or PDF file for a print choice); an empty text
// answers Cancel.
void setNextFileName(const QString& name);
// The answer of a font-and-colour choice, queued like a name; read back with
// fontAndColorFromAnswer.
QString fontAndColorAnswer(const QFont& font, const QColor& color);
bool fontAndColorFromAnswer(const QString& answer, QFont& font, QColor& color);
void setNextFontAndColor(const QFont& font, const QColor& color);
int pendingFileNames();
void clearFileNames();

// The dialogs answered so far, oldest first (kept only while the hook is on).
const QList<ShownDialog>& shownDialogs();
void clearShownDialogs();

// Turns the hook on; a dialog with no queued answer calls `onUnexpected` with
// its caption and is cancelled.
void installDialogHook(void (*onUnexpected)(const QString& caption));
bool dialogHookInstalled();

// For the other dialogs of platform/ui (the print choice): with the hook on,
// takes the dialog's answer as above and gives true; false when it is off.
bool answerFromHook(DialogKind kind, const QString& caption, const QString& dir, const QString& filter,
                    QString* answer);

}  // namespace testing
}  // namespace ui
