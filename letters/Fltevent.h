#pragma once
// The event filter of the reports: one program-wide record that limits a
// report to the events of a kind, a date range, words in the subject or the
// note, completed or not, and for calls and letters the outcome. The dialog
// "Filter events" edits it, the report walks test each event with it, and its
// settings are told in words in the page header.
#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace dbe {
class Cursor;
}

namespace fltevent {

struct eventfilterstruct {
  bool active = false;       // false: every event passes
  QString kind;              // an event Type, or "EVENT" for every kind (20 characters)
  QDateTime from, to;        // invalid: no bound on that side
  QString subjectText, noteText;   // blank: no test (80 characters each)
  bool sent = true, received = true;
  bool all = true, done = false, notDone = false;
  bool success = true, leftMessage = true, incoming = true, voiceMail = true, busy = true, noAnswer = true;
  QString dateDescription;   // the words for the date choice (80 characters)
};

// The filter of this run of the program.
extern eventfilterstruct eventFilter;

// Off, with the kind given (cut to 20 characters), both bounds now, no texts,
// every completion state, both letter directions and every call outcome; the
// date description stays.
void ResetEventFilter(const QString& kind);
// Whether the current row of an EVENT.DB cursor passes the filter.
bool EventPassesFilter(const dbe::Cursor& event);
// The fields of an event row the filter reads: none while it is off.
std::vector<std::string> EventFilterFields();
// Whether the text occurs in the row's Memo, upper and lower case alike.
bool MemoContainsText(const QString& text, const dbe::Cursor& event);
// Adds the lines that describe an active filter; nothing while it is off.
void DescribeEventFilter(QStringList& lines);

// The date choices of the dialog, in list order.
enum DateChoice { dcAll, dcPast, dcYesterday, dcToday, dcTomorrow, dcFuture, dcRange };
// Sets the bounds and the description of a choice other than dcRange for
// the moment `now`.
void SetDateChoice(eventfilterstruct& filter, int choice, const QDateTime& now);
// "%s thru %s" with the bounds in force.
void DescribeDateRange(eventfilterstruct& filter);

// "Filter events": reads and writes eventFilter.
class TfrmFilterEvent : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmFilterEvent(QWidget* parent = nullptr);

  QComboBox* cbDate;
  QLabel* lblDate;
  QLineEdit *edSummary, *edMemo;
  QGroupBox *pnlDone, *pnlLetter, *pnlCall;
  QRadioButton *rbAll, *rbDone, *rbNotDone;
  QCheckBox *cbSent, *cbReceived;
  QCheckBox *cbSuccess, *cbLeftMsg, *cbIncoming, *cbVoiceMail, *cbBusy, *cbNoAnswer;
  QPushButton *btOK, *btCancel, *btHelp;

  void FormShow();
  void cbDateClick();
  void btOKClick();
  void btCancelClick();

  // Closing without OK switches the filter off.
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  // The date choice in force (a range cancelled goes back to it).
  int dateChoice_ = dcAll;
};

}  // namespace fltevent
