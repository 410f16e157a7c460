#pragma once
// TfrmDateRange ("Range of Dates"): the user sets a first and a last day, by
// hand or by a preset relative to today, and sees how many days the range
// holds. Callers (the history window, the charts, the report filter) run it
// through datrange::ChooseRange:
//
//   if (!datrange::ChooseRange(this, from, to)) { /* put the choice back */ }
//
// After Cancel both fields hold what the caller set.
#include <QDate>
#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
namespace ui {
class DateEntry;
}
class QLabel;
class QPushButton;

namespace datrange {
// The presets in list order; item 0 "Date range" sets nothing.
inline constexpr int kPresetCount = 14;
const char* PresetText(int item);
// The first and last day of preset `item` (1..13) for `today`; false (and
// nothing set) for item 0 or an unknown item. Weeks run Sunday to Saturday.
bool PresetDates(int item, const QDate& today, QDate& from, QDate& to);
// "%s days": the days from `from` to `to`, both counted.
QString DayCountText(const QDate& from, const QDate& to);
// Shows Range of Dates modally over `parent`, opening on `from` to `to`
// (`prepare`, when given, dresses the dialog first: fonts and hints). OK
// puts its days into `from` and `to` and answers true; Cancel or Escape
// leaves both as they were and answers false, so that the caller puts its
// date choice back as it was too.
bool ChooseRange(QWidget* parent, QDate& from, QDate& to, const std::function<void(QWidget*)>& prepare = {});
}  // namespace datrange

class TfrmDateRange : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmDateRange(QWidget* parent = nullptr);

  // The first and the last day of the range: set by the caller before
  // showing, read back after OK.
  QDate dateFrom;
  QDate dateTo;

  QComboBox* cbDates;
  ui::DateEntry* dtStart;
  ui::DateEntry* dtEnd;
  QLabel* Label1;
  QPushButton* btOK;
  QPushButton* btCancel;

  void FormShow();
  void cbDatesChange();
  void dtStartChange();
  void dtEndChange();
  void btOKClick();
  void adjustEndDate();
  void adjustStartDate();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void setDays();
  bool bothDates() const;
  bool adjusting_ = false;
};
