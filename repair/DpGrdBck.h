#pragma once
// A backdrop that fills its parent with a vertical colour gradient of 256
// bands: from blue to black, or from blue to red.
#include <QColor>
#include <QWidget>

#include <array>

class TGradientBack : public QWidget {
 public:
  explicit TGradientBack(QWidget* owner);

  bool isAllBlue() const { return FisAllBlue; }
  // Takes effect at the next repaint.
  void setIsAllBlue(bool value);

  // The band colours: entry i is blue 255 - i, with red 0 (blue) or i (blend).
  const std::array<QColor, 256>& blueColors() const { return FBlueColors; }
  const std::array<QColor, 256>& blendColors() const { return FBlendColors; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool FisAllBlue = false;
  std::array<QColor, 256> FBlueColors;
  std::array<QColor, 256> FBlendColors;
};
