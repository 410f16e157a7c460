#pragma once
// MeterBar: a bar meter from 0 to 100, vertical (filling from the bottom) or
// horizontal (filling from the left). The used part is drawn in the used
// colour with a one-pixel shadow along its top and right edges, so a bar is
// only as long as its value; the empty part takes the unused colour (the
// window's background unless set). The divider colour frames the meter. It
// shows no text; its hint is the widget's tool tip.
#include <QColor>
#include <QWidget>

class MeterBar : public QWidget {
  Q_OBJECT
  Q_PROPERTY(qreal value READ value WRITE setValue)
  Q_PROPERTY(QColor usedColor READ usedColor WRITE setUsedColor)
  Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor)

 public:
  explicit MeterBar(Qt::Orientation orientation = Qt::Vertical, QWidget* parent = nullptr);

  // Kept within 0..100; a fraction of a percent counts too: the used part is
  // the value's share of the meter, rounded to the pixel.
  void setValue(qreal value);
  qreal value() const { return value_; }
  Qt::Orientation orientation() const { return orientation_; }
  void setUsedColor(const QColor& c);
  QColor usedColor() const { return used_; }
  void setShadowColor(const QColor& c);
  QColor shadowColor() const { return shadow_; }
  // An invalid colour gives the window's background.
  void setUnusedColor(const QColor& c);
  QColor unusedColor() const;
  void setDividerColor(const QColor& c);
  QColor dividerColor() const { return divider_; }
  // Used, shadow and divider colour at once.
  void setColors(const QColor& used, const QColor& shadow, const QColor& divider);

  // The part of the inner rectangle the used colour fills.
  QRect usedRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  Qt::Orientation orientation_;
  qreal value_ = 0;
  QColor used_{Qt::darkRed}, shadow_{Qt::red}, divider_{Qt::black}, unused_;
};
