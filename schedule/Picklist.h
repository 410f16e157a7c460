#pragma once
// A list box that draws its items itself: a check box before each item that
// shows whether it is selected, or the selected items in bold; item texts may
// be laid out at tab stops given in average character widths.
#include <QLine>
#include <QList>
#include <QListWidget>
#include <QStringList>

#include <stdexcept>

class TPickList : public QListWidget {
  Q_OBJECT
 public:
  enum TSelectedStyle { psStandard, psCheckbox, psBoldText, psOwnerDraw };

  // A tab stop text that is not a list of whole numbers.
  class InvalidTabStop : public std::invalid_argument {
   public:
    using std::invalid_argument::invalid_argument;
  };

  explicit TPickList(QWidget* parent = nullptr);

  TSelectedStyle selectedStyle() const { return style_; }
  void setSelectedStyle(TSelectedStyle style);
  bool useTabStops() const { return useTabStops_; }
  void setUseTabStops(bool on);
  // Stops separated by ";" ("10;25;40"). Throws InvalidTabStop for a piece
  // that is not a whole number, keeping the stops before it.
  QString tabStops() const { return stops_.join(QLatin1Char(';')); }
  void setTabStops(const QString& text);
  // The stops in pixels for the list's font (InvalidTabStop as above).
  QList<int> tabPixels() const;

  // Selects every item when several may be selected; otherwise nothing.
  void SelectAll();
  // True when every item is selected (an empty list counts).
  bool allSelected() const;

  // The strokes of the check mark in an item of `itemHeight` pixels, as
  // offsets from the item's top-left corner.
  static QList<QLine> checkMarkStrokes(int itemHeight);

 signals:
  // The current item changed through a click.
  void OnChange();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  class Delegate;
  TSelectedStyle style_ = psCheckbox;
  bool useTabStops_ = true;
  QStringList stops_;
  int lastIndex_ = -1;
};
