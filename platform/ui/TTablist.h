#pragma once
// TTabListBox: a list box whose item texts may hold TAB characters; each TAB
// starts a column at the next tab stop. Stops are given in dialog units (a
// quarter of the average character width of the box's font), as the windows
// that place the box lay out their columns in those units.
//
// - SetTabStops with several stops puts stops at those positions; a tab past
//   the last one moves on to the next multiple of the default distance.
// - One stop (or TabWidth) sets stops at every multiple of that distance.
// - An empty list goes back to the default: a stop every 32 dialog units.
// - A tab moves the text to the first stop beyond the text drawn so far, so a
//   column that runs into the next stop pushes the following text on.
// Item texts are kept with their tabs; only the drawing splits them.
#include <QList>
#include <QListWidget>
#include <QString>

class QFontMetrics;

class TTabListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit TTabListBox(QWidget* parent = nullptr);

  void SetTabStops(const QList<int>& stops);
  QList<int> TabStops() const { return stops_; }
  // The distance between stops when one distance is set, else 0.
  int TabWidth() const { return stops_.size() == 1 ? stops_.first() : 0; }
  void setTabWidth(int dialogUnits);

  // One column of an item: where it starts (pixels from the start of the text)
  // and what it shows.
  struct Column {
    int x = 0;
    QString text;
    bool operator==(const Column&) const = default;
  };
  // The columns the box draws for `text` with its current font and stops.
  QList<Column> columnsOf(const QString& text) const;

  // Horizontal dialog units in pixels for the box's font.
  int dialogUnitsToPixels(int dialogUnits) const;

  static constexpr int kDefaultTabStop = 32;  // dialog units

 private:
  QList<int> stops_;
};
