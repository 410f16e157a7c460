/*
 * Turns what a person types, picks or steps into a whole number of minutes from 0 to 720 for the
 * duration dialog. ReadTypedMinutes parses typed text. The dialog keeps the value in the public
 * minutes field and writes it to the edit box through showMinutes. That text is kept in shown_ so
 * takeTyped can tell a typed change from the dialog's own. Every spin step and OK calls takeTyped
 * first, so a typed value becomes the base of the step or the result; list picks set minutes
 * directly.
 */
#include "schedule/Getmin.h"

#include "core/Utility.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumberEntry.h"
#include "platform/ui/Refusal.h"
#include "schedule/PickerControls.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QSignalBlocker>

#include <cmath>
#include <limits>

namespace {

// Captions of the window.
namespace text {
const char* const kCaption = "Duration";
// FormShow looks up MinutesToText(minutes) among these items by exact text, and a picked item goes
// back through TextToMinutes. A value whose text matches no item leaves the list unselected.
const char* const kItems[] = {"0 min",  "5 min", "10 min", "15 min", "20 min", "30 min",
                              "45 min", "1 hr",  "2 hrs",  "3 hrs",  "4 hrs",  "8 hrs"};
const char* const kPlusMin = "+min";
const char* const kMinusMin = "-min";
const char* const kPlusHr = "+hr";
const char* const kMinusHr = "-hr";
const char* const kOk = "OK";
const char* const kCancel = "Cancel";
const char* const kNotALength =
    "'%1' is not a length of time.  Type a number of minutes (such as 25) or the length as the list shows it "
    "(such as 25 min, 2 hrs or 1 hr 30 min).";
const char* const kNegative = "'%1' cannot be taken: a length of time is never negative.  Type %2 minutes or more.";
const char* const kTooLong = "'%1' is too long.  Type a length from 0 to %2 minutes (%3).";
const char* const kHoursForm = "the hours as %1 hrs, or a number of minutes";
}  // namespace text

QString tr8(const char* s) { return QString::fromUtf8(s); }

// The largest value the steps accept.
constexpr int kMaxMinutes = 720;

}  // namespace

// Example: "2 hrs 15" fills both groups, hours "2" and minutes "15", giving 120 + 15 = 135; "25
// min" fills only the minutes group, giving 25.
bool ReadTypedMinutes(const QString& typed, int maxMinutes, int& minutes, QString& message) {
  const QString t = typed.simplified();
  // [hours unit] [minutes [unit]]; units in any case ("1h30" is 90).
  static const QRegularExpression form(
      QStringLiteral("^(?:([0-9]+(?:[.,][0-9]+)?)\\s*(?:h|hr|hrs|hour|hours)\\.?\\s*)?"
                     "(?:(\\d+)\\s*(?:m|min|mins|minute|minutes)?\\.?)?$"),
      QRegularExpression::CaseInsensitiveOption);
  // This check runs before the main form, so "-5" or "- 2 hrs" gets the message about negative
  // lengths instead of the generic one; 0 is named as the least value.
  static const QRegularExpression negative(QStringLiteral("^-\\s*\\d"));
  if (negative.match(t).hasMatch()) {
    message = tr8(text::kNegative).arg(typed.trimmed()).arg(0);
    return false;
  }
  const QRegularExpressionMatch m = form.match(t);
  if (t.isEmpty() || !m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty())) {
    message = tr8(text::kNotALength).arg(typed.trimmed());
    return false;
  }
  // Hours are read as every typed number is, in the locale's form: 1,5 hrs
  // under de_DE, 1.5 hrs under en_US; the other mark is refused. Whole
  // minutes only: 1.5 hrs is 90, 1.01 hrs is no whole number of minutes.
  double total = 0;
  if (!m.captured(1).isEmpty()) {
    const QLocale locale;
    double hours = 0;
    const ui::NumberReading r =
        ui::readNumber(m.captured(1), locale, ui::kAnyDecimals, 0, std::numeric_limits<double>::max(), hours);
    if (r != ui::NumberReading::Taken) {
      const QString form = tr8(text::kHoursForm).arg(ui::numberText(1.5, locale, 1));
      message = ui::numberRefusal(r, typed.trimmed(), form, locale);
      return false;
    }
    const double hourMinutes = hours * 60.0;
    // 1.01 hrs is 60.6 minutes, more than 1e-6 from a whole number, so it is refused; 1.5 hrs is
    // 90.0 and passes.
    if (std::abs(hourMinutes - std::round(hourMinutes)) > 1e-6) {
      message = tr8(text::kNotALength).arg(typed.trimmed());
      return false;
    }
    total += std::round(hourMinutes);
  }
  // A minutes part longer than nine digits counts as 1e10, which is above any int maximum, so it
  // always ends in the too-long message.
  if (!m.captured(2).isEmpty()) total += m.captured(2).size() > 9 ? 1e10 : m.captured(2).toDouble();
  if (total > maxMinutes) {
    message = tr8(text::kTooLong).arg(typed.trimmed()).arg(maxMinutes).arg(utility::MinutesToText(maxMinutes).trimmed());
    return false;
  }
  // total is at most maxMinutes here, so the cast cannot overflow.
  minutes = static_cast<int>(total);
  return true;
}

TfrmGetMinutes::TfrmGetMinutes(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr8(text::kCaption));
  setFixedSize(236, 214);

  ListBox1 = new QListWidget(this);
  for (const char* item : text::kItems) ListBox1->addItem(tr8(item));
  ListBox1->setGeometry(8, 8, 96, 198);

  Edit1 = new QLineEdit(this);
  Edit1->setGeometry(114, 8, 114, 24);

  SpinButton1 = new SpinButton(this, tr8(text::kPlusMin), tr8(text::kMinusMin));
  SpinButton1->setGeometry(114, 40, 54, 24);
  SpinButton2 = new SpinButton(this, tr8(text::kPlusHr), tr8(text::kMinusHr));
  SpinButton2->setGeometry(174, 40, 54, 24);

  btOK = new QPushButton(tr8(text::kOk), this);
  btOK->setDefault(true);
  btOK->setGeometry(134, 148, 94, 26);
  btCancel = new QPushButton(tr8(text::kCancel), this);
  ui::setDropsEdits(btCancel);
  // Cancel never becomes the default, so Enter in the edit box still presses OK.
  btCancel->setAutoDefault(false);
  btCancel->setGeometry(134, 180, 94, 26);

  // A click picks the item; so does moving the selection with the keys.
  connect(ListBox1, &QListWidget::itemClicked, this, &TfrmGetMinutes::ListBox1Click);
  // Clicking an already selected item again does not change the selection, so itemClicked covers
  // that case; moving the selection with the keys reaches ListBox1Click only through this signal.
  connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TfrmGetMinutes::ListBox1Click);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TfrmGetMinutes::ListBox1DblClick);
  connect(SpinButton1, &SpinButton::clicked, this, [this](SpinButton::Direction d) {
    d == SpinButton::Up ? SpinButton1UpClick() : SpinButton1DownClick();
  });
  connect(SpinButton2, &SpinButton::clicked, this, [this](SpinButton::Direction d) {
    d == SpinButton::Up ? SpinButton2UpClick() : SpinButton2DownClick();
  });
  connect(btOK, &QPushButton::clicked, this, &TfrmGetMinutes::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmGetMinutes::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TfrmGetMinutes::FormShow() {
  SpinButton1->resize(SpinButton1->width(), Edit1->height());
  SpinButton2->resize(SpinButton2->width(), Edit1->height());
  const QString shown = utility::MinutesToText(minutes);
  showMinutes();
  // Selecting the matching item is no pick of the user's.
  const QSignalBlocker block(ListBox1);
  const QList<QListWidgetItem*> found = ListBox1->findItems(shown, Qt::MatchExactly);
  ListBox1->setCurrentItem(found.isEmpty() ? nullptr : found.first());
  // A value such as 25 has no item ("25 min"), so no item is selected and a later click on any
  // item is a real change.
  if (found.isEmpty()) ListBox1->clearSelection();
}

void TfrmGetMinutes::ListBox1Click() {
  const QListWidgetItem* item = ListBox1->currentItem();
  if (!item || !item->isSelected()) return;
  minutes = utility::TextToMinutes(item->text());
  showMinutes();
}

void TfrmGetMinutes::ListBox1DblClick() {
  // The item's value is taken and the dialog closes without takeTyped; showMinutes has already put
  // the item's text in the box.
  ListBox1Click();
  accept();
}

void TfrmGetMinutes::showMinutes() {
  shown_ = utility::MinutesToText(minutes);
  Edit1->setText(shown_);
}

bool TfrmGetMinutes::takeTyped() {
  // The box still shows what the window put there (a stored value above the
  // largest one included): nothing was typed.
  if (Edit1->text() == shown_) return true;
  int typed = 0;
  QString message;
  // On success the box keeps the text as typed, so shown_ no longer matches it and the next call
  // parses that text again.
  if (ReadTypedMinutes(Edit1->text(), kMaxMinutes, typed, message)) {
    minutes = typed;
    return true;
  }
  ui::messageBox(message, QString(), ui::Icon::Error, ui::Buttons::Ok, ui::Sound::Exclamation, this);
  Edit1->setFocus();
  Edit1->selectAll();
  return false;
}

void TfrmGetMinutes::btOKClick() {
  if (takeTyped()) accept();
}

// A step never goes below 0, and a value above the largest one is not taken.
// It starts from a value typed into the box.
void TfrmGetMinutes::stepTo(int value) {
  // Example: at 700 minutes, +hr asks for 760, which is above 720, so minutes stays 700; at 0,
  // -min asks for -1, which becomes 0.
  value = qMax(0, value);
  if (value > kMaxMinutes) return;
  minutes = value;
  showMinutes();
}

void TfrmGetMinutes::SpinButton1UpClick() {
  // A refused text stops the step, and a typed one becomes its base: typing 25 and then pressing
  // +hr gives 85.
  if (takeTyped()) stepTo(minutes + 1);
}
void TfrmGetMinutes::SpinButton1DownClick() {
  if (takeTyped()) stepTo(minutes - 1);
}
void TfrmGetMinutes::SpinButton2UpClick() {
  if (takeTyped()) stepTo(minutes + 60);
}
void TfrmGetMinutes::SpinButton2DownClick() {
  if (takeTyped()) stepTo(minutes - 60);
}
