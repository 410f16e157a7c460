#pragma once
// The small formatting dialogs of the built-in word processor: table size,
// page size, paragraph spacing and border. Each is created with its values,
// shown modally and read back by its creator.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

namespace wpdialogs {

// Columns, rows and whether the cells get borders.
class TfrmTableSize : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmTableSize(QWidget* parent = nullptr);
  QSpinBox* edColumns;
  QSpinBox* edRows;
  QCheckBox* cbBorders;
};

// The least width and height of text the margins leave on the paper.
constexpr double kLeastTextInches = 1.0;

// What is wrong with margins on paper of that size (inches): empty when
// they leave at least kLeastTextInches of text across and down, else the
// refusal's message. `across` (when given) tells whether the left and right
// margins are the ones refused.
QString MarginsProblem(double width, double height, double left, double top, double right, double bottom,
                       bool* across = nullptr);

// Paper size and margins, in inches; OK refuses margins that leave no room.
class TfrmPageSize : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPageSize(QWidget* parent = nullptr);
  QDoubleSpinBox *edWidth, *edHeight, *edLeft, *edTop, *edRight, *edBottom;
};

// Space before and after a paragraph (points), its line spacing and its
// indents (inches).
class TfrmSpacing : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSpacing(QWidget* parent = nullptr);
  QDoubleSpinBox *edBefore, *edAfter;
  QComboBox* cbLineSpacing;   // "Single", "1.5 lines", "Double"
  QDoubleSpinBox *edIndentLeft, *edIndentRight, *edIndentFirst;
  // Line height in percent for the combo's entry, and back.
  static int lineHeightOf(int index);
  static int indexOfLineHeight(int percent);
};

// The border of the table at the caret: its width in points and its style.
class TfrmBorder : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmBorder(QWidget* parent = nullptr);
  QDoubleSpinBox* edWidth;
  QComboBox* cbStyle;   // "None", "Solid", "Dotted", "Dashed"
};

}  // namespace wpdialogs
