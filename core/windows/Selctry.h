#pragma once
// TfrmSelectCountryFormat ("Select Country Address Format"): asks which
// address format to use for one contact whose format cannot be told from its
// country or zip. The caller fills dataCity .. dataCountry; getvalue() gives
// the chosen format (0-5). A double click on a choice closes with OK.
#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;
namespace dbe {
class Cursor;
}

class TfrmSelectCountryFormat : public QDialog {
  Q_OBJECT
 public:
  // `settingsRow` (may be null) gives the captions of the four labels.
  explicit TfrmSelectCountryFormat(const dbe::Cursor* settingsRow, QWidget* parent = nullptr);

  QString dataCity, dataState, dataZip, dataCountry;
  QRadioButton *rbUS, *rbCanada, *rbUK, *rbLatin, *rbEurope, *rbSpecial;
  QLabel *lblCity, *lblState, *lblZip, *lblCountry;
  QLabel *lblDataCity, *lblDataState, *lblDataZip, *lblDataCountry;
  QPushButton *btOK, *btCancel;

  int getvalue() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const dbe::Cursor* settings_;
  bool cursorPushed_ = false;
};
