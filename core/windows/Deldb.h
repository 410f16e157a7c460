#pragma once
// TfrmDelDB: deletes a logical database with everything that belongs to it:
// the events of its contacts (and the letter files its LETTER events name,
// inside its letter folder), its contacts, its pick lists and, last, its
// DATABASE.DB row. The row goes last so that an error midway leaves no
// contact whose database is gone; running the deletion again finishes it,
// and so does the next start after a crash (deldb::FinishInterruptedDelete).
//
// Hand-over from the main window (all optional):
//   tblDatabase      its DATABASE.DB cursor; refreshed after the deletion,
//                    and the row it then stands on becomes current when the
//                    current database was deleted;
//   enterDatabase,   called in that order with the new CurrentDB when the
//   switchDatabase   current database was deleted and another is left (the
//                    old one is not left first: its row is gone);
//   noDatabaseLeft   called when DATABASE.DB holds no row any more: the main
//                    window disables every control but File > New Database,
//                    the File menu and Exit. CurrentDB stays as it was.
#include "core/Interrupted.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

class QLabel;
class QProgressBar;
class QPushButton;

namespace dbe {
class Cursor;
class Database;
}  // namespace dbe

class TfrmDelDB : public QDialog {
  Q_OBJECT

 public:
  // The tables are those of `db`, by default the data folder of alias OMBRX.
  explicit TfrmDelDB(QWidget* parent = nullptr, dbe::Database* db = nullptr);
  ~TfrmDelDB() override;

  dbe::Cursor* tblDatabase = nullptr;
  std::function<void(const QString&)> enterDatabase;
  std::function<void(const QString&)> switchDatabase;
  std::function<void()> noDatabaseLeft;
  // Runs the select window and gives its choice (empty on cancel); by
  // default a TfrmSelectDatabase on this dialog's tables.
  std::function<QString()> selectDatabase;

  // The chosen name, also shown as Panel1's caption.
  QString chosenName;

  QLabel* Panel1;
  QLabel* pnlAction;
  QProgressBar* Gauge1;
  QPushButton* btSelect;
  QPushButton* btDelete;
  QPushButton* btCancel;
  QPushButton* btHelp;

  void btSelectClick();
  void btDeleteClick();
  // Deletes everything of `chosenName`; true when every step succeeded.
  bool deleteAllDatabase();

  // Letter files that were named by the deleted events but not deleted,
  // each with the reason (outside the letter folder, could not be removed).
  QStringList refusedLetterFiles;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void announce(const QString& text);
  void setBusy(bool busy);
  dbe::Database& db_;
};

namespace deldb {

// What the deletion says while it runs: the step, and the gauge (a percent,
// -1 hides it).
struct Progress {
  std::function<void(const QString&)> announce;
  std::function<void(int)> gauge;
};
struct Outcome {
  int contacts = 0, events = 0;   // rows this deletion removed
  // A deletion of a row was committed (by this deletion's commits or the
  // engine's own between its groups), whatever follows.
  bool deletedAny = false;
  QStringList refusedLetterFiles; // each with the reason
  QStringList deletedWhileOpen;   // letter files a word processor had open when they went
};
// Thrown by DeleteDatabase, before anything is deleted, while another
// program writes into the database (a transfer, an import, a save, a
// contact's deletion, a letter log), or while a contact of it or an event
// of such a contact is being edited (its row locked); the text says which.
class InUse : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Deletes the logical database `name` (upper-cased) of `db`: the events of
// its contacts with their letter files (inside its letter folder only), its
// contacts, its pick lists and, last, its DATABASE.DB row. Rows go in bulk
// groups; each group's letter files right after its commit. A record of the
// deletion (naming the letter files) lives in the data folder while it
// runs. `out` is filled as it goes. Engine errors are thrown; what was
// deleted stays deleted (and the record stays until a later run finishes).
// The database is held for its deletion throughout (common::
// HoldDatabaseForDeleting): no program writes into it meanwhile. Every
// contact and event row it will delete is locked before the first goes;
// while no other program holds a row of those tables, one lock holds all
// their rows, and an edit in another program (of any database) waits for
// the deletion and is then told that a database is being deleted, by whom.
// A kill before the first row went is said as such by the next start.
void DeleteDatabase(dbe::Database& db, const QString& name, Outcome& out, const Progress& progress = {});
// "These letter files were not deleted:" and the first ten of them, after a
// blank line; empty when none was refused.
QString RefusedLetterReport(const QStringList& refused);
// The contacts of the database `dbName` (its name exactly) and their events.
void CountRows(dbe::Database& db, const QString& dbName, qint64& contacts, qint64& events);

inline constexpr const char* kRecordKind = "deletedb";
// The next start's routine for a deletion a crash interrupted: asks whether
// to finish it and does so (or leaves the database as it is), removes the
// recorded letter files whose events are gone, and says what it did.
interrupted::Outcome FinishInterruptedDelete(const oprecord::Record& record, const QString& dataDir);

}  // namespace deldb
