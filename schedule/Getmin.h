#pragma once
// The duration picker: a number of minutes from 0 to 720, picked from a list
// of common lengths, stepped by a minute or an hour, or typed.
#include <QDialog>
#include <QString>

class QLineEdit;
class QListWidget;
class QPushButton;
class SpinButton;

// Reads a length of time as a person types it: a whole number of minutes
// ("25"), or minutes and hours as the picker's list and MinutesToText write
// them ("25 min", "2 hrs", "1 hr 30 min"), also with the words spelt out or
// cut short ("2 hours", "90 mins", "1.5 hrs" when that is whole minutes),
// in any case. True with `minutes` set when the text reads as 0 to
// `maxMinutes`; otherwise false with `message` saying what was typed and what
// is expected. A length of time is never negative.
bool ReadTypedMinutes(const QString& typed, int maxMinutes, int& minutes, QString& message);

class TfrmGetMinutes : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmGetMinutes(QWidget* parent = nullptr);

  // In and out: the minutes shown when the window opens; read it back on OK.
  int minutes = 0;

  QListWidget* ListBox1;
  QLineEdit* Edit1;
  SpinButton* SpinButton1;
  SpinButton* SpinButton2;
  QPushButton* btOK;
  QPushButton* btCancel;

 public slots:
  void FormShow();
  // OK: takes what the text box shows; a text it cannot take is refused with
  // a message and the window stays open.
  void btOKClick();
  void ListBox1Click();
  void ListBox1DblClick();
  void SpinButton1UpClick();
  void SpinButton1DownClick();
  void SpinButton2UpClick();
  void SpinButton2DownClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void stepTo(int value);
  // Reads a text typed into the box into `minutes`; false (after the
  // message) when it cannot be taken.
  bool takeTyped();
  // Shows `minutes` in the box; the text shown is kept to tell typing apart.
  void showMinutes();
  QString shown_;
};
