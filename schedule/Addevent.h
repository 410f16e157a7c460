#pragma once
// Adding an event: the small window that asks the kind of a new event (and
// the contact it is for), the routine that posts the new row and opens the
// event editor on it, and the log of a sent letter.
//
// The routines work on the main window's cursors and reach the main window
// only through AddEventHandovers, filled by the main window.
#include <QDialog>
#include <QFont>
#include <QString>

#include <functional>
#include <memory>

class QDate;
class QLabel;
class QTime;
class QPushButton;
class QShowEvent;
class TfrmRemind;
namespace dbe {
class Cursor;
class Database;
}  // namespace dbe

class TfrmAddEvent : public QDialog {
  Q_OBJECT
 public:
  // `db`: the data folder of CONTACT.DB; by default the one of alias OMBRX.
  explicit TfrmAddEvent(QWidget* parent = nullptr, dbe::Database* db = nullptr);
  ~TfrmAddEvent() override;

  // ---- inputs and results ----
  bool completedMode = false;   // offer completed events instead of scheduled ones
  QString eventType;            // "CALL", "LETTER", "TO-DO", "MEETING"; empty unless a kind was chosen
  QString contactRecno;         // in: the contact; out: the contact shown when the window closed
  QFont gridFont;               // the contact lookup's grid font (the main window's grid font)

  QPushButton* btCall;
  QPushButton* btLetter;
  QPushButton* btTodo;
  QPushButton* btMeeting;
  QLabel* Panel1;
  QPushButton* btCancel;
  QPushButton* btFind;
  QPushButton* btHelp;

 public slots:
  void FormShow();
  // "&Browse": another contact of any logical database, from the lookup dialog.
  void btFindClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void choose(const char* kind);
  std::unique_ptr<dbe::Cursor> tblContactRaw_;
};

// What adding an event needs of the main window.
struct AddEventHandovers {
  dbe::Cursor* tblEvent = nullptr;     // the main window's event cursor (new rows go through it)
  dbe::Cursor* tblContact = nullptr;   // the main window's contact cursor, on the current contact
  dbe::Cursor* tblSettings = nullptr;  // SETTINGS.DB: default durations and alarm leads
  // isNullContact of the main window: shows its own message and gives true
  // when there is no current contact. Empty: an empty contact key counts.
  std::function<bool()> isNullContact;
  // Prepares an editor opened on the new row: screen fonts, hints, the
  // editor's own hand-overs.
  std::function<void(TfrmRemind&)> prepareEditor;
  // The main window's summary counts and its event grid cursor.
  std::function<void()> summaryTotals;
  std::function<void()> refreshEventGrid;
  QFont gridFont;                      // the main window's grid font, for the contact lookup
};

// The first free time, from `time` on, for a new event of that contact and
// kind on that date: the key is free in EVENT.DB of `db`. A row added in the
// same millisecond counts as taken. Throws dbe::KeyViolation when the day has
// no free second left; engine errors reach the caller.
QTime FreeNewEventTime(dbe::Database& db, const QString& recno, const QString& kind, const QDate& date,
                       const QTime& time);

// Inserts and posts the new row of `kind` for the contact `recno` through
// handovers.tblEvent: today, the first free time from now, the kind's
// default duration, alarm lead and alarm; a CALL takes the number of the
// main window's current contact. The new key's time is given back in
// `eventTime`. On an engine error the error box says why and false.
bool PostNewEvent(const AddEventHandovers& handovers, const QString& recno, const QString& kind, bool completed,
                  QTime* eventTime = nullptr, QWidget* parent = nullptr);

// Asks the kind (TfrmAddEvent), posts the row and opens the event editor on
// it. True when a row was posted.
bool AddEventForContact(QWidget* mainWindow, const AddEventHandovers& handovers, bool completedMode);

// Logs a sent letter for the main window's current contact and stamps the
// contact's DateLetter; a closed cursor skips its part.
void LogCompletedLetter(const AddEventHandovers& handovers, const QString& summary, const QString& where);
