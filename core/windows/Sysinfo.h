#pragma once
// The system-information window TfrmSysInfo: sizes of the contact and event
// files, free and total space of the data folder's volume, the screen
// resolution, the program and data folders, the engine's lock-file and
// temporary folders, and the titles of this program's top-level windows.
// Everything is read once, when the window is created.
#include <QDialog>

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

class TfrmSysInfo : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSysInfo(QWidget* parent = nullptr);

  QFrame* Panel1;
  QLabel* lblContSize;
  QLabel* lblEventSize;
  QLabel* lblDiskAvail;
  QLabel* lblDiskSize;
  QLabel* lblResolution;
  QLabel* lblEXE;
  QLabel* lblData;
  QLabel* lblNetDir;
  QLabel* lblPrivDir;
  QLabel* lblActive;
  QListWidget* ListBox1;
  QPushButton* BitBtn1;

  void FormCreate();
  void BitBtn1Click();
  // Lists the titles of the program's visible top-level windows that have no
  // owner and a title, other than this one, and counts them in lblActive.
  void FillListBox();
};

