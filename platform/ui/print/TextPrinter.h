#pragma once
// The printer as a line device: every written line goes to the next line of
// the page in the device's font; a line that no longer fits starts a new
// page; lines are not wrapped (a line too wide for the page in readable
// type takes more sheets across, see `widest`); closing the device ends the
// print job.
#include <QFont>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <memory>

namespace ui::print {

class PageRecorder;
class PrintJob;
struct PrintChoice;

class TextPrinter {
 public:
  // The smallest type a printout shrunk to fit the page is printed in.
  static constexpr qreal kSmallestPointSize = 7;

  // Opens the device on the chosen printer or PDF file. Throws PrintError
  // when the printer is not there. `widest` is the widest line the printout
  // will write, when the caller knows it: when it does not fit across the
  // page the pages turn landscape, and when it does not fit that way either
  // the font shrinks until it does, though never below kSmallestPointSize;
  // past that the lines are held until close() and print in strips a page
  // wide, each page's worth of lines on as many sheets side by side as
  // the strips take. No line loses its end.
  TextPrinter(const PrintChoice& choice, const QFont& font, const QString& widest = QString());
  ~TextPrinter();
  TextPrinter(const TextPrinter&) = delete;
  TextPrinter& operator=(const TextPrinter&) = delete;

  void writeLine(const QString& line);
  // Ends the job: the written pages go to the printer. Throws PrintError when
  // it cannot start or fails on the way. Closing twice does nothing.
  void close();

  const PageRecorder& pages() const;
  qreal lineHeight() const;   // in the pages' device pixels
  const QFont& font() const { return font_; }   // the font the lines print in

 private:
  // Fits `widest` across `layout` by turning it and shrinking font_; false
  // when even the smallest size is too wide.
  bool fitWidest(const QString& widest, QPageLayout& layout, int resolution, QPaintDevice* device);
  void putLine(const QString& line);
  void printAcross();

  std::unique_ptr<PrintJob> job_;
  std::unique_ptr<PageRecorder> pages_;
  QFont font_;
  qreal lineHeight_ = 0, ascent_ = 0, y_ = 0;
  int linesOnPage_ = 0;
  bool closed_ = false;
  bool across_ = false;   // lines wider than the page take more sheets across
  QStringList held_;      // the lines, held until close() when across_
};

}  // namespace ui::print
