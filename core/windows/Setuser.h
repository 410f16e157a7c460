#pragma once
// The labels of a logical database's user fields, edited in place in the main
// window's current DATABASE.DB row: TfrmUserStrings the ten texts
// (User1..User10), TfrmDates the ten dates (Date1..Date10, with QAge1..QAge10:
// show the age next to the date) and TfrmNumeric the five numbers and five
// money amounts (Num1..Num5, Money1..Money5). A field with an empty label is
// not shown on the main window.
//
// The caller binds DataSource1 to the main window's tblDatabase, shows the
// dialog modally and, after OK, lays out the user pages again. OK posts the
// row; Cancel (Escape, the title bar) cancels its edits.
#include "core/windows/SetRows.h"

#include <QStringList>

namespace ui::data {
class DbCheckBox;
class DbEdit;
}  // namespace ui::data

class TfrmFieldLabels : public TSettingsDialog {
  Q_OBJECT
 public:
  ui::data::DataSource* DataSource1;
  ui::data::DbEdit* DBEdit[10];          // DBEdit1..DBEdit10
  ui::data::DbCheckBox* DBCheckBox[10];  // DBCheckBox1..10 (the dates only; else null)

 protected:
  // `captionFormat` takes the logical database's name for %1.
  TfrmFieldLabels(QWidget* parent, int helpContext, const char* captionFormat, const QStringList& fields,
                  bool withAges);
};

class TfrmUserStrings : public TfrmFieldLabels {
  Q_OBJECT
 public:
  explicit TfrmUserStrings(QWidget* parent = nullptr);
};

class TfrmDates : public TfrmFieldLabels {
  Q_OBJECT
 public:
  explicit TfrmDates(QWidget* parent = nullptr);
};

class TfrmNumeric : public TfrmFieldLabels {
  Q_OBJECT
 public:
  explicit TfrmNumeric(QWidget* parent = nullptr);
};
