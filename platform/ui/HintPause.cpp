/*
 * Gives one control its own tool-tip delay by setting on it a proxy of the application's current
 * style that changes only the wake-up delay hint.
 */
#include "platform/ui/HintPause.h"

#include <QApplication>
#include <QProxyStyle>
#include <QWidget>

namespace ui {

namespace {

class HintPauseStyle : public QProxyStyle {
 public:
  explicit HintPauseStyle(int ms) : QProxyStyle(QApplication::style()->name()), pause_(ms) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return pause_;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }

 private:
  int pause_;
};

}  // namespace

void setHintPause(QWidget* control, int ms) {
  auto* style = new HintPauseStyle(ms);
  // setStyle does not take ownership of the style, so the control is made its parent and deletes
  // it along with itself.
  style->setParent(control);
  control->setStyle(style);
}

}  // namespace ui
