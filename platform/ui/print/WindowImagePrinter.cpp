/*
 * Prints a window as it looks on one page. After the print choice the whitening hook runs and the
 * image is grabbed and scaled into the page's paint area, keeping its aspect ratio. A delayed call
 * restores the colours later.
 */
#include "platform/ui/print/WindowImagePrinter.h"

#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace ui::print {

bool printWindowImage(QWidget* window, const std::function<void(bool white)>& whiten, int restoreMs) {
  PrintChoice choice;
  if (!choosePrint(window, choice)) return false;
  if (whiten) whiten(true);
  const QImage image = window->grab().toImage();
  try {
    PrintJob job(choice);
    PageRecorder pages(job.pageLayout(), job.resolution());
    const QRect area = pages.paintRect();
    QSize size = image.size();
    size.scale(area.size(), Qt::KeepAspectRatio);
    pages.painter().drawImage(QRect(area.topLeft(), size), image);
    pages.finish();
    job.print(pages);
  } catch (const PrintError& e) {
    showPrintFailure(e, window);
  }
  if (whiten) {
    QPointer<QWidget> alive(window);
    // The QPointer turns null if the window is destroyed, so whiten(false) is skipped then.
    QTimer::singleShot(restoreMs, window, [alive, whiten] {
      if (alive) whiten(false);
    });
  }
  return true;
}

}  // namespace ui::print
