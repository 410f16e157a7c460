#pragma once
// The about window TfrmAbout: the program's name, version and the date and
// time of the program file, with a button that opens the system-information
// window. Created by the main window, shown modally and freed by it.
#include <QDialog>

class QDateTime;
class QFrame;
class QLabel;
class QPushButton;

// The date part of a file's time stamp in the program-wide short date format.
// A stamp that does not hold a valid date and time gives 1 January 1980; when
// the format yields no text, "01/01/1980".
QString DOSTimeToDatestr(const QDateTime& stamp);
// The time part in the program-wide long time format. A stamp that does not
// hold a valid date and time gives 12:00:00; when the format yields no text,
// "12:00:00".
QString DOSTimeToTimestr(const QDateTime& stamp);

class TfrmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmAbout(QWidget* parent = nullptr);

  QFrame* Panel1;
  QLabel* ProgramIcon;
  QLabel* lblProgram;
  QLabel* lblDateTime;
  QLabel* lblVersion;
  QPushButton* btOK;
  QPushButton* btCancel;
  QPushButton* btSysInfo;

  void FormCreate();
  // Opens the system-information window modally and frees it.
  void btSysInfoClick();
};
