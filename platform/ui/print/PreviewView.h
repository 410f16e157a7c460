#pragma once
// A viewer of recorded pages: one page at a time at a zoom factor (percent of
// the page's real size on the screen), in a scroll area.
#include <QScrollArea>

namespace ui::print {

class PageRecorder;

class PreviewView : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr double kMinZoom = 10, kMaxZoom = 400, kZoomStep = 10;

  explicit PreviewView(QWidget* parent = nullptr);
  ~PreviewView() override;

  // The pages shown (not owned); page 1 first.
  void setPages(const PageRecorder* pages);
  const PageRecorder* pages() const { return pages_; }
  int pageCount() const;
  int page() const { return page_; }   // 1-based; 0 without pages
  // Shows page n when it exists; false otherwise.
  bool setPage(int n);

  double zoom() const { return zoom_; }
  // Kept within kMinZoom..kMaxZoom.
  void setZoom(double percent);
  void zoomIn() { setZoom(zoom_ + kZoomStep); }
  void zoomOut() { setZoom(zoom_ - kZoomStep); }
  // The zoom at which the page's width, or the whole page, fills the view.
  void zoomPageWidth();
  void zoomWholePage();

  // Scrolls by `units` steps of the vertical scroll bar's single step.
  void scrollLines(int units);

 signals:
  void pageChanged(int page);
  void zoomChanged(double zoom);

 private:
  void render();
  QSizeF pageInches() const;
  const PageRecorder* pages_ = nullptr;
  int page_ = 0;
  double zoom_ = 100;
  class Sheet;
  Sheet* sheet_;
};

}  // namespace ui::print
