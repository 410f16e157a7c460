#pragma once
// TfrmNewIndex: defines a new index of CONTACT.DB. The user moves fields
// from SrcList to DstList (their order is the order of the index), names
// the index and chooses case sensitivity; OK adds the index on "DB" followed
// by the chosen fields. The name keeps only ASCII letters and digits; name
// and fields reach the engine as identifiers of an index definition.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace dbe {
class Cursor;
class Database;
}  // namespace dbe

class TfrmNewIndex : public QDialog {
  Q_OBJECT

 public:
  // `databaseRow`: the logical database's DATABASE.DB row, for the user
  // fields' captions (optional).
  explicit TfrmNewIndex(QWidget* parent = nullptr, dbe::Database* db = nullptr,
                        const dbe::Cursor* databaseRow = nullptr);

  QListWidget* SrcList;
  QListWidget* DstList;
  QPushButton* IncludeBtn;
  QPushButton* ExcludeBtn;
  QLineEdit* edName;
  QCheckBox* cbCase;
  QPushButton* btOK;
  QPushButton* btCancel;

  // The selectable fields in their order, user fields with their captions.
  static QStringList SelectableFields(const dbe::Cursor* databaseRow);
  // An entry without its " (caption)" part.
  static QString FieldOfEntry(const QString& entry);

  void FormShow();
  void IncludeBtnClick();
  void ExcludeBtnClick();
  void edNameExit();
  void btOKClick();

 private:
  void moveSelected(QListWidget* from, QListWidget* to);
  void setButtons();
  dbe::Database& db_;
  const dbe::Cursor* databaseRow_;
};
