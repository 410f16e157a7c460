#pragma once
// The import program: its start-up and the wizard window that leads the user
// through choosing the source file and the target logical database, the
// field assignment (or a saved specification) and the accepting of records.
#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QFrame;
class QPushButton;

namespace dbe {
class Cursor;
}

namespace obimport {

// The exit status of a start that a failed check ended.
inline constexpr int kStartFailed = 1;

struct ImportStartPieces {
  // The engine's system version (500 = 5.0); default: the session's.
  std::function<int()> engineVersion;
  // Ends the program as soon as the wizard has been shown (a smoke start).
  bool quitAfterFirstShow = false;
};

// The start checks: the engine version and the table passwords, each failure
// with its message. True when the program may go on.
bool RunImportStartChecks(const ImportStartPieces& pieces = {});

// The whole program: the checks, then the wizard until it is closed. Returns
// the process's exit status.
int ImportProgramStart(const ImportStartPieces& pieces = {});
// The start's look at the data folder of alias OMBRX: an import a crash ended
// is reported (how many records of which file went in) before the wizard
// opens.
void FinishInterruptedImports();

// Tries to open a table of alias OMBRX into `table`; the empty text when it
// opens, else "Unable to open the '<table>' <component> database." with the
// engine's reason, shown in a box unless `quiet`. A missing alias says so
// first.
QString CheckTableOpen(std::unique_ptr<dbe::Cursor>& table, const char* tableName, const QString& componentName,
                       bool quiet);

// The wizard's first refusal for a start with the source label `source` and
// the database label `database`, or the empty text when it may start.
QString StartRefusal(const QString& source, const QString& database);

class TfrmImport : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmImport(QWidget* parent = nullptr);
  ~TfrmImport() override;

  QLabel* LblTitle = nullptr;
  QFrame* Panel7 = nullptr;
  QFrame* Panel2 = nullptr;
  QLabel* lblSource = nullptr;
  QPushButton* btSource = nullptr;
  QFrame* Panel4 = nullptr;
  QLabel* Label7 = nullptr;
  QLabel* lblDatabase = nullptr;
  QPushButton* BtOmbrxDatabase = nullptr;
  QFrame* Panel1 = nullptr;
  QPushButton* btStart = nullptr;
  QLabel* lblSmerge = nullptr;
  QPushButton* BtnClear = nullptr;
  QPushButton* btExit = nullptr;
  QPushButton* btHelp = nullptr;

  // Opens the wizard's tables and resets the run state; false, after the
  // message, when DATABASE.DB or SETTINGS.DB cannot be opened.
  bool FormCreate();
  void FormShow();
  void btSourceClick();
  void btOmbrxDatabaseClick();
  void btStartClick();
  void BtnClearClick();
  void btExitClick();
  void btHelpClick();
  void finishedascii();

  // The wizard's tables (null while closed).
  dbe::Cursor* databaseTable() const { return tblDatabase.get(); }
  dbe::Cursor* contactTable() const { return Tblcontact.get(); }

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Steps 4 to 10 of a start, once the labels have passed StartRefusal.
  void startImport();
  void closeTables();

  std::unique_ptr<dbe::Cursor> tblDatabase;
  std::unique_ptr<dbe::Cursor> tblsettings;
  std::unique_ptr<dbe::Cursor> Tblcontact;
};

}  // namespace obimport
