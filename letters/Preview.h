#pragma once
// The report preview: the recorded pages of a report, paged and zoomed, and
// printed in a chosen range and number of copies.
#include <QDialog>

class QLabel;
class QToolButton;

namespace ui {
class NumberLine;
}

namespace ui::print {
class PageRecorder;
class PreviewView;
}  // namespace ui::print

class TfrmRepPreview : public QDialog {
  Q_OBJECT
 public:
  TfrmRepPreview(const ui::print::PageRecorder& pages, QWidget* parent = nullptr);
  ~TfrmRepPreview() override;

  ui::print::PreviewView* FilePreview1;
  QToolButton *SBZoomIn, *SBZoomOut, *SBZoomPageWidth, *SBZoomPage, *SBPrevPage, *SBNextPage, *SBPrint, *SBDone,
      *sbHelp;
  ui::NumberLine *ZoomEdit, *PageEdit;
  QLabel* PageLabel;

  void SBPrintClick();
  void ZoomEditExit();
  void PageEditExit();

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void pageChange(int page);
  void zoomChange(double zoom);
  const ui::print::PageRecorder& pages_;
  bool shown_ = false;
};

// Shows the preview of `pages` modally.
void ShowReportPreview(const ui::print::PageRecorder& pages, QWidget* parent = nullptr);
