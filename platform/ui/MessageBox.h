#pragma once
// Every message box of the system goes through here: the icon, the buttons and
// the sound played before the box are chosen separately. Results use the
// Windows result codes, so callers compare them as the dialogs' texts expect.
//
// Tests answer boxes through the hook below: queued answers are taken in
// order; a box shown while no answer is queued, in a test run, fails the test
// at once (it is answered with Cancel/No/OK and reported) instead of waiting.
#include <QString>

class QWidget;

namespace ui {

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Sound { None, Default, Asterisk, Exclamation, Hand, Question };

// Windows result codes.
enum Result : int { IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7 };

// Plays `sound` (if any), then shows a modal box and returns the button
// pressed. An empty caption uses the application's title.
int messageBox(const QString& text, const QString& caption = QString(), Icon icon = Icon::None,
               Buttons buttons = Buttons::Ok, Sound sound = Sound::None, QWidget* parent = nullptr);

// A message and, after a blank line, the reason behind it (when there is
// one): `text` alone when `why` is empty.
QString withReason(const QString& text, const QString& why);

// ---- test hook ---------------------------------------------------------------
namespace testing {

// Queues the answer of the next box (one of Result).
void setNextAnswer(int result);
// Number of queued answers not yet taken.
int pendingAnswers();
// Drops queued answers.
void clearAnswers();

// What the boxes shown so far said, oldest first (kept only while the hook is on).
struct ShownBox {
  QString text;
  QString caption;
  Icon icon;
  Buttons buttons;
  Sound sound;
  int answer;
};
const QList<ShownBox>& shownBoxes();
void clearShownBoxes();

// Turns the hook on: from then on no box is shown on screen. A box that finds
// no queued answer calls `onUnexpected` with its text (the test fixture makes
// that a test failure) and returns IdCancel (IdNo for Yes/No, IdOk for Ok,
// IdAbort for Abort/Retry/Ignore), the answer Escape gives on screen. A queued
// answer that is not a button of the box is reported the same way.
void install(void (*onUnexpected)(const QString& text));
bool installed();
// Switches an installed hook off (real boxes are shown) or on again; returns
// the previous state. For the tests of the boxes themselves.
bool setHookEnabled(bool enabled);

}  // namespace testing
}  // namespace ui
