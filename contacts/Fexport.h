#pragma once
// The contact export: the contacts the main window shows (its logical
// database, index order and contact filter) written into a comma-delimited or
// tab-delimited text file, a WordPerfect 6.0 secondary merge file or a
// dBase IV table. TfrmExport chooses the format and the file; TfrmShowFields
// lists the numbered fields of the merge file.
//
// Every export walks the given cursor from its first row to its end and puts
// it back on the row it stood on. Text files are UTF-8 with CR LF line ends;
// a comma-delimited value is quoted and an inner double quote is doubled, so
// the value reads back whole; in a tab-delimited one tabs and line breaks
// become blanks, so every row keeps its columns. The merge file's texts and the dBase table are
// Windows-1252. A write that fails stops the export with an error box naming
// the file.
#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TfrmMain;
namespace dbe {
class Cursor;
}

// False for Recno, Memo, MailAddr and SecondAddr (any case), which the text
// and merge formats leave out.
bool IsExportableField(const QString& name);

namespace fexport {

enum class Format { Comma = 0, Tab = 1, WordPerfect = 2, DBase = 3 };

// The table fields of the cursor that the text and merge formats write, in
// the table's order.
QStringList ExportedFields(const dbe::Cursor& table);
// One line of a text export without its line end: every item quoted (inner
// quotes doubled) and separated by commas, or separated by tabs with every
// tab and line break inside an item made one blank.
QString ExportLine(const QStringList& items, Format format);
// The field list TfrmShowFields shows, numbered from 1.
QString WpFieldDefinitions(const QStringList& fields);

// Writes the visible rows of `source` in `format` to `path`. False after an
// error box (parent) when the file could not be made or written whole.
bool ExportContacts(dbe::Cursor& source, Format format, const QString& path, QWidget* parent = nullptr);

}  // namespace fexport

class TfrmExport : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmExport(QWidget* parent = nullptr);

  // Input: the main window's contact cursor.
  dbe::Cursor* contacts = nullptr;

  QLabel* Label1;
  QComboBox* cbFormat;
  QPushButton *btOK, *btCancel, *btHelp, *btShowFields;

  void btOKClick();
  void btShowFieldsClick();
  void cbFormatChange();
};

class TfrmShowFields : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmShowFields(const QStringList& fields, QWidget* parent = nullptr);
  QPlainTextEdit* Memo1;
  QPushButton *btCopy, *btCancel;
  void btCopyClick();
};

// File > Export: the export window on the main window's contacts.
void Export1Click(TfrmMain& main);
