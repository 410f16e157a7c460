#pragma once
// The accept-records window: shows the source records one at a time with
// their mapped values and lets the user accept or reject each, accept all,
// or accept a random selection; at the end it reports the number imported,
// writes the import specification file and stamps the target logical
// database's row of DATABASE.DB.
#include <QDialog>
#include <QElapsedTimer>

#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

namespace dbe {
class Cursor;
}

namespace obimport {

class RecordImporter;

// "&Cancel import" was pressed; the loop asks at the top of its next pass.
extern bool AbortRequested;
// The user confirmed the cancellation.
extern bool ImportCancelled;

// Stamps every DATABASE.DB row of TargetDB with the time of the import and
// the number of contacts imported; false, after its message, when the table
// cannot be written.
bool StampImport(int acceptedCount);

class TfrmDoimp : public QDialog {
  Q_OBJECT
 public:
  // `contact`: the open CONTACT.DB cursor the rows go to. Shows the first
  // record at once (an empty source ends the import here).
  explicit TfrmDoimp(dbe::Cursor& contact, QWidget* parent = nullptr);
  ~TfrmDoimp() override;

  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QListWidget* datalist = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QFrame* Panel1 = nullptr;
  QPushButton* BtAcceptOne = nullptr;
  QPushButton* BtReject = nullptr;
  QPushButton* BtAll = nullptr;
  QPushButton* BtnRandom = nullptr;
  QPushButton* btCancel = nullptr;
  QPushButton* btHelp = nullptr;
  QFrame* Panel2 = nullptr;
  QLabel* lblAccepted = nullptr;
  QLabel* lblRejected = nullptr;
  QLabel* lblTotal = nullptr;
  QPushButton* bt2Cancel = nullptr;

  // Shows the window modally unless the import already ended; its result.
  int run();
  // The import has ended (the window's result is set).
  bool ended() const { return ended_; }

  void shownextrecord();
  void updatestatus();
  void quitimport();
  void finished();

  void btAcceptOneClick();
  void btRejectClick();
  void btAllClick();
  void btRandomClick();
  void btCancelClick();
  void bt2CancelClick();
  void btHelpClick();

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Imports the rest of the source, each record drawn against the acceptance
  // probability, then ends the import.
  void importAllRecords();
  // The counters, at most every 100 ms while a loop runs.
  void refreshCounters();
  bool cancelRequested();

  std::unique_ptr<RecordImporter> importer_;
  bool ended_ = false;
  bool looping_ = false;
  QElapsedTimer sinceRefresh_;
};

}  // namespace obimport
