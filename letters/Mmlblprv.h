#pragma once
// TfrmLabelPreview, "Preview Mailing Labels": the first sheet of the label run
// just written into the label data file, with the chosen label format and the
// envelope font; the user may change the font, the printer and the format's
// margins, and prints the run. Accepted when the labels were printed.
#include "platform/ui/print/PrintJob.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;
class QWidget;
class TMailLabel;
class TWinPlace;
class LabelRows;

namespace dbe {
class Cursor;
}

class TfrmLabelPreview : public QDialog {
  Q_OBJECT

 public:
  // `settingsRow` is the main window's SETTINGS.DB row (the envelope font).
  TfrmLabelPreview(dbe::Cursor* settingsRow, QWidget* parent = nullptr);
  ~TfrmLabelPreview() override;

  // The "Label Name" of the LABELDEF.DB row to use; set before showing.
  QString labelName;
  // The line (from 0) that names a label's contact in the notes on labels
  // that do not hold their address.
  int nameLine = 0;

  QWidget *Panel1, *Panel2;
  TMailLabel* MailLabel1;
  QLabel* lblFont;
  // Names the labels whose address does not fit (hidden when all fit).
  QLabel* lblCut;
  QPushButton *btMargins, *btPrint, *btPrintSetup, *btFont, *btCancel;
  TWinPlace* WinPlace1;

  // The printer the labels go to ("PrinterIndex" of [Labels] when shown;
  // empty when no printer is installed) and, once chosen, the PDF file.
  ui::print::PrintChoice printChoice;

  void FormShow();
  void btFontClick();
  void btMarginsClick();
  void btPrintSetupClick();
  void btPrintClick();
  void FormClose();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

 private:
  void showFontName();
  void showCutLabels();
  dbe::Cursor* settings_;
  std::unique_ptr<LabelRows> rows_;
  bool shown_ = false;
  bool closed_ = false;
};
