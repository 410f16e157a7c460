#pragma once
// The two small dialogs of the filter editor: Tfrmflttoday ("Select a
// calendar or relative date") for a date criterion's value, and
// Tfrmfltsetcat ("Category selection") for a Category criterion's
// expression. Both take the edit's text in a public field and give the new
// value back there when they close with OK.
#include <QDialog>
#include <QString>

#include "platform/ui/NumberEntry.h"

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QWidget;
namespace ui {
class DateEntry;
}
class QGroupBox;

class Tfrmflttoday : public QDialog {
  Q_OBJECT
 public:
  explicit Tfrmflttoday(QWidget* parent = nullptr);
  QString dateText;  // in: the edit's text; out (OK): the value

  QRadioButton* rbDate = nullptr;
  QRadioButton* rbRelative = nullptr;
  QWidget* pnlTop = nullptr;
  QWidget* pnlBottom = nullptr;
  QPushButton* popStartDate = nullptr;
  QPushButton* pnlAbsolute = nullptr;
  ui::DateEntry* Date1 = nullptr;  // the calendar date, typed or picked
  QLabel* lblMonth = nullptr;
  QLabel* lblDay = nullptr;
  QLabel* lblYear = nullptr;
  QCheckBox* cbIgnoreYear = nullptr;
  QCheckBox* cbIgnoreDay = nullptr;
  ui::NumberEntry* Spindays = nullptr;
  ui::NumberEntry* Spinweeks = nullptr;
  ui::NumberEntry* Spinmonths = nullptr;
  ui::NumberEntry* SpinYears = nullptr;
  QLabel* pnlAnswer = nullptr;
  QLabel* lblComputeDate = nullptr;
  QPushButton* btOK = nullptr;
  QPushButton* btCancel = nullptr;

  void setAllSpinners(const QString& text);
  void SpindaysClick();
  void cbIgnoreYearClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void accept() override;
  void reject() override;

 private:
  void setMode(bool relative);
  void popStartDateClick();
  bool filling_ = false;
};

class Tfrmfltsetcat : public QDialog {
  Q_OBJECT
 public:
  explicit Tfrmfltsetcat(QWidget* parent = nullptr);
  QString categoryText;  // in: the edit's text; out (OK): the expression

  QLineEdit* answer = nullptr;
  QListWidget* catlist = nullptr;
  QRadioButton* rbAnd = nullptr;
  QRadioButton* rbOr = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* btExamples = nullptr;
  QGroupBox* gbExample = nullptr;
  std::array<QRadioButton*, 6> examples{};
  QTableWidget* sgExample = nullptr;

  void catlistDblClick(int row);
  void showExamples(int which);  // 0-5

 protected:
  void showEvent(QShowEvent* event) override;
  void accept() override;
};

// "ddd" and the short date: the text the date dialog shows for a date.
QString DayAndDateText(const QDate& date);
