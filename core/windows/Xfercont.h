#pragma once
// TfrmXferContact: moves the main window's current contact into another
// logical database, or copies it there with a chosen part of its events and
// letter files.
//
// Hand-overs from the main window (set before exec()):
//   - contact: the main window's contact cursor (tblContact), standing on the
//     contact to transfer. A move edits and posts it there, so the main
//     window's posting rules (its beforePost) apply; a copy only reads it.
//   - shownMemo: the contact's memo as the main window shows it (taken into
//     the copy); when unset the contact's Memo field is used.
//   - afterMove: called after a successful move, so the main window can
//     refresh its view (the contact has left the current database's range).
//   - showHelp: shows a help topic (the window's context is kHelpContext).
//   - the current database is globals::CurrentDB.
// The caller applies the screen fonts and the help file; TransferContact()
// below does the caller's own check and runs the dialog.
//
// Letter files named by LETTER events (Summary) are only read from the
// source database's letter folder (DATABASE.DB LetterPath); a Summary that
// names a file elsewhere is left alone and reported. A move with
// "T&ransfer letter files?" moves the files into the target's letter folder
// and points the events at them; a file that cannot be copied keeps its
// event's Summary and is reported.
#include "platform/ui/Help.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace dbe {
class Cursor;
class Database;
}  // namespace dbe

class TfrmXferContact : public QDialog {
  Q_OBJECT

 public:
  // `db` is the data folder of alias OMBRX.
  TfrmXferContact(dbe::Database& db, dbe::Cursor& contact, QWidget* parent = nullptr);
  ~TfrmXferContact() override;

  // ---- hand-overs ----
  std::function<QString()> shownMemo;
  std::function<void()> afterMove;
  // Help: called with the window's help context when Help is clicked.
  std::function<void(int)> showHelp = ui::HelpService::showContext;
  static constexpr int kHelpContext = 5166;

  // ---- components ----
  QTableWidget* grid;   // targets: DB, Description
  QRadioButton* rbMove;
  QRadioButton* rbCopy;
  QCheckBox* cbNotes;
  QCheckBox* cbEvents;
  QCheckBox* cbHistory;
  QCheckBox* cbCopyLtrFiles;
  QCheckBox* cbMoveLtrFiles;
  QPushButton* btDoit;
  QPushButton* btClose;
  QPushButton* btHelp;

  // Fills the target list, reads [Xfer] and sets the caption. With no other
  // database: the error box and false (exec() then returns Rejected at once).
  bool FormShow();
  int exec() override;
  void done(int r) override;   // writes [Xfer] (FormClose)

  void rbMoveClick();
  void cbHistoryClick();
  void btDoitClick();

  // The rows of the target list (DB names), for the caller and tests.
  QStringList targetNames() const;
  // Selects the target row of that name; false when it is not in the list.
  bool selectTarget(const QString& name);

 private:
  bool isTransferOK(const dbe::Cursor& event) const;
  void doMove(const QString& target);
  void doCopy(const QString& target);
  void transferEvents(const QString& oldKey, const QString& newKey, const QString& target);
  void transfer1(dbe::Cursor& from, dbe::Cursor& to, const QString& newKey, const QString& target);
  void moveLetterFiles(const QString& key, const QString& target);
  // Copies (and with `move`, then deletes) the letter file named by
  // `summary` into the target's letter folder. Returns the Summary the event
  // should hold: the target path on success, `summary` unchanged otherwise
  // (the problem then goes to problems_).
  QString transferLetterFile(const QString& summary, const QString& target, bool move);
  QString letterPath(const QString& dbName);
  void writeSettings();

  dbe::Database& db_;
  dbe::Cursor& contact_;
  std::unique_ptr<dbe::Cursor> tblDBNonFiltered_;
  QString source_;
  QStringList problems_;
  bool shown_ = false;
};

namespace xfercont {

// The main window's Transfer command after its empty-contact check: with a
// single logical database the error box "No other databases exist to
// transfer records."; otherwise the dialog, run modally. Returns the
// dialog's result (Rejected after the refusal).
int TransferContact(dbe::Database& db, dbe::Cursor& contact, QWidget* parent,
                    std::function<QString()> shownMemo = {}, std::function<void()> afterMove = {});

}  // namespace xfercont
