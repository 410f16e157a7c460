#pragma once
// TfrmEditFormat ("%s address format"): edits the template of the default
// address format (FormatWhich) of the main window's SETTINGS.DB row. The tags
// of the address engine's tag table are typed into the template with
// Transfer; Load Defaults gives the format's standard template; the sample is
// rendered with the tag table as its opener filled it. OK stores the
// template, Cancel keeps the stored one.
#include <QDialog>
#include <QString>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
namespace ui::data {
class DataSource;
class DbMemo;
}  // namespace ui::data

namespace editfmt {

// "United States", "Canadian", "United Kingdom", "Latin American",
// "European", "Special" for formats 0 to 5 (else empty).
QString AddressFormatName(int format);
// The standard template of a format from the tag table's tags, lower-cased,
// lines joined with CR LF: name, title, company, the two address lines, then
//   USA and Special: city ", " state "  " zip / country
//   Canada: city " " state / zip / country
//   UK: city / state / zip / country
//   Latin America: city / state " " zip / country
//   Europe: zip " " city " " state / country
QString DefaultTemplate(int format);

}  // namespace editfmt

class TfrmEditFormat : public QDialog {
  Q_OBJECT
 public:
  // `settings`: the data source on the main window's SETTINGS.DB row.
  explicit TfrmEditFormat(ui::data::DataSource* settings, QWidget* parent = nullptr);

  QLabel* Label1;
  QListWidget* ListBox1;
  QPlainTextEdit* Memo1;   // the template being edited
  QPlainTextEdit* Memo2;   // sample
  ui::data::DbMemo* Memo0; // the stored template
  QPushButton *btTransfer, *btClear, *btDefaults, *btSample, *btOK, *btCancel, *BitBtn1;

  void btTransferClick();
  void btClearClick();
  void btDefaultsClick();
  void btSampleClick();
  void btOKClick();
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  int format() const;
  bool upperCase() const;
  void renderSample(bool upper);
  ui::data::DataSource* settings_;
};
