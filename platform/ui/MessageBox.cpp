/*
 * Shows a modal message box with a chosen icon, button set and sound, and returns the pressed
 * button as a Windows result code. messageBox plays the sound, resolves the title, then takes one
 * of three paths. When the test hook is installed, it answers from a queue and records the box. In
 * a process without a QApplication, it prints to stderr. Otherwise it builds a QMessageBox from
 * buttonsOf and escapeResult. All hook state lives in one function-local static that these paths
 * and the testing functions share.
 */
#include "platform/ui/MessageBox.h"

#include "platform/ui/Sound.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace ui {

namespace {

// Test-hook state: when installed is set, boxes are answered from answers (front first), each one
// is appended to shown, and onUnexpected receives any complaint text.
struct Hook {
  bool installed = false;
  void (*onUnexpected)(const QString&) = nullptr;
  QList<int> answers;
  QList<testing::ShownBox> shown;
};

Hook& hook() {
  static Hook h;
  return h;
}

struct ButtonDef {
  QMessageBox::StandardButton button;
  int result;
};

// Maps a button set to Qt buttons in display order with their result codes; the first entry
// becomes the default button. A value outside the enumerators falls back to a lone OK.
QList<ButtonDef> buttonsOf(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok: return {{QMessageBox::Ok, IdOk}};
    case Buttons::OkCancel: return {{QMessageBox::Ok, IdOk}, {QMessageBox::Cancel, IdCancel}};
    case Buttons::YesNo: return {{QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}};
    case Buttons::YesNoCancel:
      return {{QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}, {QMessageBox::Cancel, IdCancel}};
    case Buttons::RetryCancel: return {{QMessageBox::Retry, IdRetry}, {QMessageBox::Cancel, IdCancel}};
    case Buttons::AbortRetryIgnore:
      return {{QMessageBox::Abort, IdAbort}, {QMessageBox::Retry, IdRetry}, {QMessageBox::Ignore, IdIgnore}};
  }
  return {{QMessageBox::Ok, IdOk}};
}

// What Escape (or closing the box) answers: Cancel where the box has it, No
// for Yes/No, OK for a box with OK alone, Abort for Abort/Retry/Ignore.
int escapeResult(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok: return IdOk;
    case Buttons::YesNo: return IdNo;
    case Buttons::AbortRetryIgnore: return IdAbort;
    default: return IdCancel;
  }
}

// True when answer is one of the set's result codes, e.g. IdRetry fits RetryCancel but IdYes does
// not.
bool fits(int answer, Buttons buttons) {
  for (const ButtonDef& b : buttonsOf(buttons)) {
    if (b.result == answer) return true;
  }
  return false;
}

QMessageBox::Icon qtIcon(Icon icon) {
  switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
  }
  return QMessageBox::NoIcon;
}

// Takes one queued answer per box. An empty queue, or a queued code that is not a button of the
// box (that code is still dropped), leaves the Escape answer and reports a complaint. The box is
// recorded before onUnexpected runs, so the callback already finds it in shownBoxes.
int answerFromHook(const QString& text, const QString& caption, Icon icon, Buttons buttons, Sound sound) {
  Hook& h = hook();
  int answer = escapeResult(buttons);
  QString complaint;
  if (h.answers.isEmpty()) {
    complaint = text;
  } else {
    const int queued = h.answers.takeFirst();
    if (fits(queued, buttons)) {
      answer = queued;
    } else {
      complaint = QStringLiteral("queued answer %1 is not a button of the box: %2").arg(queued).arg(text);
    }
  }
  h.shown.append({text, caption, icon, buttons, sound, answer});
  if (!complaint.isEmpty() && h.onUnexpected) h.onUnexpected(complaint);
  return answer;
}

}  // namespace

int messageBox(const QString& text, const QString& caption, Icon icon, Buttons buttons, Sound sound, QWidget* parent) {
  if (sound != Sound::None) soundService()->beep(sound);

  // False when there is no application object or it is not a QApplication, e.g. a QCoreApplication
  // in a command-line tool.
  const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  // The hook records this resolved title, not the raw caption, as ShownBox::caption.
  const QString title = !caption.isEmpty() ? caption : gui ? QApplication::applicationDisplayName() : QString();
  if (hook().installed) return answerFromHook(text, title, icon, buttons, sound);
  if (!gui) {
    // No windows in this process: say it on the error stream and take the
    // answer Escape would give.
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    return escapeResult(buttons);
  }

  QMessageBox box(qtIcon(icon), title, text, QMessageBox::NoButton, parent ? parent : QApplication::activeWindow());
  // Keeps markup-like characters in the message literal.
  box.setTextFormat(Qt::PlainText);
  const QList<ButtonDef> defs = buttonsOf(buttons);
  QList<QAbstractButton*> made;
  for (const ButtonDef& d : defs) made.append(box.addButton(d.button));
  box.setDefaultButton(qobject_cast<QPushButton*>(made.first()));
  const int escape = escapeResult(buttons);
  // Each button set's Escape answer is one of its own buttons, and buttonsOf lists no duplicates,
  // so exactly one button becomes the Escape button.
  for (int i = 0; i < defs.size(); ++i) {
    if (defs[i].result == escape) box.setEscapeButton(made[i]);
  }
  box.exec();
  for (int i = 0; i < defs.size(); ++i) {
    if (box.clickedButton() == made[i]) return defs[i].result;
  }
  // Reached when clickedButton() matches none of the added buttons.
  return escape;
}

QString withReason(const QString& text, const QString& why) {
  return why.isEmpty() ? text : text + QStringLiteral("\n\n") + why;
}

namespace testing {

void setNextAnswer(int result) { hook().answers.append(result); }
int pendingAnswers() { return int(hook().answers.size()); }
void clearAnswers() { hook().answers.clear(); }
const QList<ShownBox>& shownBoxes() { return hook().shown; }
void clearShownBoxes() { hook().shown.clear(); }

void install(void (*onUnexpected)(const QString& text)) {
  hook().installed = true;
  hook().onUnexpected = onUnexpected;
}

bool installed() { return hook().installed; }

// Flips only the installed flag; the callback, queued answers and recorded boxes are kept.
bool setHookEnabled(bool enabled) {
  const bool previous = hook().installed;
  hook().installed = enabled;
  return previous;
}

}  // namespace testing
}  // namespace ui
