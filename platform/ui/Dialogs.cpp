/*
 * Wraps Qt's file, directory, input, font and colour dialogs so that each call first asks a
 * process-wide hook. Once installDialogHook has run, every call takes the next answer from a queue
 * filled by setNextFileName or setNextFontAndColor instead of showing a dialog, and records what
 * was asked in shownDialogs(). With the hook off, the real Qt dialog is shown, owned by the given
 * parent or else by the active window. File filters may be written as "description|patterns" pairs
 * and are turned into Qt's form first.
 */
#include "platform/ui/Dialogs.h"

#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QFileDialog>
#include <QFont>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QStringList>

namespace ui {

namespace {

// installed is set by installDialogHook and nothing here clears it; names is one queue of answers
// shared by all dialog kinds, and shown records every answered call.
struct Hook {
  bool installed = false;
  void (*onUnexpected)(const QString&) = nullptr;
  QList<QString> names;
  QList<testing::ShownDialog> shown;
};

Hook& hook() {
  static Hook h;
  return h;
}

// Answers a dialog from the hook; false when the hook is off.
bool answered(testing::DialogKind kind, const QString& caption, const QString& dir, const QString& filter,
              QString* answer, int filterIndex = 1) {
  Hook& h = hook();
  if (!h.installed) return false;
  // With the queue empty the hook still answers, with an empty string, so no real dialog appears;
  // the call is recorded and onUnexpected gets the caption.
  const bool unexpected = h.names.isEmpty();
  *answer = unexpected ? QString() : h.names.takeFirst();
  h.shown.append({kind, caption, dir, filter, *answer, filterIndex});
  if (unexpected && h.onUnexpected) h.onUnexpected(caption);
  return true;
}

QWidget* owner(QWidget* parent) { return parent ? parent : QApplication::activeWindow(); }

// The sizes the font dialog lists.
constexpr int kSmallestFont = 6;
constexpr int kLargestFont = 72;

// A size beyond the dialog's list (typed into its size box) is refused with a message.
bool fontSizeTaken(const QFont& font, QWidget* parent) {
  const double points = font.pointSizeF();
  // A size of zero or less, as pointSizeF gives for a font sized in pixels, is not checked; 100
  // points is refused with "Choose a size from 6 to 72 points".
  if (points <= 0 || (points >= kSmallestFont && points <= kLargestFont)) return true;
  messageBox(QStringLiteral("A font of %1 points cannot be taken.  Choose a size from %2 to %3 points.")
                 .arg(QLocale().toString(points))
                 .arg(kSmallestFont)
                 .arg(kLargestFont),
             QString(), Icon::Error, Buttons::Ok, Sound::Exclamation, owner(parent));
  return false;
}

}  // namespace

QString qtFileFilter(const QString& filter) {
  // Text without '|' is taken to be in Qt's form already and is returned unchanged.
  if (!filter.contains(QLatin1Char('|'))) return filter;
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  // Parts are taken as description and pattern pairs, and a last part with no partner is dropped:
  // "Text (*.txt)|*.txt;*.TXT|All|*.*" gives "Text (*.txt *.TXT);;All (*)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      // "*.*" becomes "*" so that names without a dot still match.
      if (p == QLatin1String("*.*")) p = QStringLiteral("*");
    }
    // The description often repeats its patterns in brackets; Qt reads the
    // patterns from the brackets, so they are written once, from the list.
    QString description = parts[i].trimmed();
    const int bracket = description.indexOf(QLatin1Char('('));
    if (bracket >= 0) description = description.left(bracket).trimmed();
    out.append(description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
  }
  return out.join(QStringLiteral(";;"));
}

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
  QString answer;
  if (answered(testing::DialogKind::OpenFile, caption, dir, filter, &answer)) return answer;
  return QFileDialog::getOpenFileName(owner(parent), caption, dir, qtFileFilter(filter));
}

// Each character with case becomes a bracket of both cases, so "*.txt" gives "*.[tT][xX][tT]"; '*'
// and '.' stay as they are.
QString caseInsensitivePattern(const QString& pattern) {
  QString out;
  for (const QChar ch : pattern) {
    const QChar lower = ch.toLower();
    const QChar upper = ch.toUpper();
    if (lower == upper) {
      out += ch;
    } else {
      out += QLatin1Char('[') + lower + upper + QLatin1Char(']');
    }
  }
  return out;
}

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        int filterIndex, bool ignoreCase) {
  QString answer;
  if (answered(testing::DialogKind::OpenFile, caption, dir, filter, &answer, filterIndex)) return answer;
  // The filter is split back into entries so that each can be extended and selected by position.
  QStringList filters = qtFileFilter(filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
  QFileDialog dialog(owner(parent), caption, dir);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (ignoreCase) {
    // The patterns the dialog matches follow in a last bracket, which the
    // dialog keeps out of sight: the user reads the entry as it was given.
    for (QString& entry : filters) {
      const qsizetype open = entry.lastIndexOf(QLatin1Char('('));
      // An entry without bracketed patterns at its end is left as it is.
      if (open < 0 || !entry.endsWith(QLatin1Char(')'))) continue;
      QStringList patterns = entry.mid(open + 1, entry.size() - open - 2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
      for (QString& p : patterns) p = caseInsensitivePattern(p);
      entry += QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    dialog.setOption(QFileDialog::HideNameFilterDetails);
  }
  dialog.setNameFilters(filters);
  // filterIndex counts from 1; an index outside the list leaves the dialog's own choice.
  if (filterIndex >= 1 && filterIndex <= filters.size()) dialog.selectNameFilter(filters.at(filterIndex - 1));
  // A cancelled dialog gives an empty string.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        const QString& defaultSuffix, bool confirmOverwrite) {
  QString answer;
  if (answered(testing::DialogKind::SaveFile, caption, dir, filter, &answer)) return answer;
  QFileDialog dialog(owner(parent), caption, dir, qtFileFilter(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!defaultSuffix.isEmpty()) dialog.setDefaultSuffix(defaultSuffix);
  // The overwrite question is asked only when confirmOverwrite is true.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) {
  QString answer;
  if (answered(testing::DialogKind::Directory, caption, dir, QString(), &answer)) return answer;
  return QFileDialog::getExistingDirectory(owner(parent), caption, dir);
}

bool inputQuery(QWidget* parent, const QString& caption, const QString& prompt, QString& text) {
  QString answer;
  // The hook records the prompt in the directory slot and the current text in the filter slot; an
  // empty answer stands for Cancel and leaves text as it was.
  if (answered(testing::DialogKind::Input, caption, prompt, text, &answer)) {
    if (answer.isEmpty()) return false;
    text = answer;
    return true;
  }
  bool ok = false;
  const QString typed = QInputDialog::getText(owner(parent), caption, prompt, QLineEdit::Normal, text, &ok);
  // text changes only when the user pressed OK.
  if (ok) text = typed;
  return ok;
}

QFont fontDialogStart(const QFont& font) {
  QFont shown = font;
  // A family the font database lacks is replaced with the family Qt actually resolved, so the
  // dialog opens on a family it lists.
  if (!QFontDatabase::hasFamily(font.family())) shown.setFamily(QFontInfo(font).family());
  return shown;
}

bool chooseFontAndColor(QWidget* parent, const QString& caption, QFont& font, QColor& color) {
  QString answer;
  // The current font and colour are recorded in the directory slot, and the queued answer is
  // parsed in the same form; an empty or unreadable answer fails like Cancel.
  if (answered(testing::DialogKind::FontAndColor, caption, testing::fontAndColorAnswer(font, color), QString(),
               &answer)) {
    QFont f = font;
    QColor c = color;
    if (!testing::fontAndColorFromAnswer(answer, f, c) || !fontSizeTaken(f, parent)) return false;
    font = f;
    color = c;
    return true;
  }
  bool ok = false;
  const QFont chosenFont = QFontDialog::getFont(&ok, fontDialogStart(font), owner(parent), caption);
  // The size is checked before the colour dialog opens; refusing it, or cancelling either dialog,
  // leaves font and color unchanged.
  if (!ok || !fontSizeTaken(chosenFont, parent)) return false;
  // The desktop's own colours are offered beside the basic ones; a colour is
  // kept as the value it has when chosen.
  const QPalette palette = QApplication::palette();
  const QPalette::ColorRole roles[] = {QPalette::WindowText, QPalette::Text,      QPalette::Window,
                                       QPalette::Base,       QPalette::Highlight, QPalette::HighlightedText,
                                       QPalette::ButtonText, QPalette::Link};
  int slot = 0;
  // Custom colour slots 0 to 7 get the palette's eight roles in the order listed.
  for (QPalette::ColorRole role : roles) QColorDialog::setCustomColor(slot++, palette.color(role));
  const QColor chosenColor = QColorDialog::getColor(color, owner(parent), caption);
  if (!chosenColor.isValid()) return false;
  font = chosenFont;
  color = chosenColor;
  return true;
}

namespace testing {

QString fontAndColorAnswer(const QFont& font, const QColor& color) {
  // The answer is the font's own string, a '|', then the colour as #rrggbb.
  return font.toString() + QLatin1Char('|') + color.name(QColor::HexRgb);
}

bool fontAndColorFromAnswer(const QString& answer, QFont& font, QColor& color) {
  // The last '|' splits the two parts, so a '|' inside the font string stays with the font.
  const qsizetype bar = answer.lastIndexOf(QLatin1Char('|'));
  if (bar < 0) return false;
  QFont f;
  const QColor c(answer.mid(bar + 1));
  // If either part fails to parse, both outputs are left untouched.
  if (!f.fromString(answer.left(bar)) || !c.isValid()) return false;
  font = f;
  color = c;
  return true;
}

void setNextFontAndColor(const QFont& font, const QColor& color) {
  // The answer goes on the same queue as file names, so answers must be queued in the order the
  // dialogs will be asked.
  hook().names.append(fontAndColorAnswer(font, color));
}

void setNextFileName(const QString& name) { hook().names.append(name); }
// Every queued answer is counted, font and colour answers included.
int pendingFileNames() { return int(hook().names.size()); }
void clearFileNames() { hook().names.clear(); }
const QList<ShownDialog>& shownDialogs() { return hook().shown; }
void clearShownDialogs() { hook().shown.clear(); }

void installDialogHook(void (*onUnexpected)(const QString& caption)) {
  // Calling this again replaces the callback; nothing here turns the hook off.
  hook().installed = true;
  hook().onUnexpected = onUnexpected;
}

bool dialogHookInstalled() { return hook().installed; }

bool answerFromHook(DialogKind kind, const QString& caption, const QString& dir, const QString& filter,
                    QString* answer) {
  // The call is recorded with filterIndex 1.
  return answered(kind, caption, dir, filter, answer);
}

}  // namespace testing
}  // namespace ui
