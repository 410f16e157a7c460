#pragma once
// TfrmWPPopup: the quick list beside the built-in word processor, with the
// merge fields in table order, the buttons that insert one, merge, move
// between insert points, return to the form and insert a page break. It
// acts on its TfrmWPmain.
#include <QDialog>

class QListWidget;
class QPushButton;
class TfrmWPmain;

class TfrmWPPopup : public QDialog {
  Q_OBJECT

 public:
  TfrmWPPopup(TfrmWPmain& editor, bool testMerge, QWidget* parent = nullptr);

  QListWidget* fieldList;
  QPushButton* btMakeInsert;   // "&Insert Field"
  QPushButton* MergeAll;       // "&Merge" or "Test Merge"
  QPushButton* InsPrior;       // "<"
  QPushButton* InsNext;        // ">"
  QPushButton* btViewForm;     // "&View form"
  QPushButton* btPageBreak;    // "&Page Break"

  // The "Form" tab (true) or the "Merged Text" tab is showing.
  void formTabShown(bool form);
  // Placed 40 pixels from the screen's top and 10 from its right edge.
  void placeOnScreen();

  void btMakeInsertClick();

 public slots:
  void reject() override;   // the list closes with its window only

 private:
  TfrmWPmain& editor_;
};
