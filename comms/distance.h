#pragma once
// The distance wizard TfrmDistance ("Compute distance from you to your
// contacts"): writes the approximate distance from a starting ZIP code to
// each contact's ZIP code into one of the five numeric user fields, for every
// contact the main window shows (the current logical database, and only the
// contacts passing the active filter). Distances are whole miles or
// kilometres; -1 marks a contact whose ZIP is no US ZIP or cannot be located.
#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class ContactScreen;

namespace dbe {
class Cursor;
}

namespace distance {

// The place of a ZIP in LATLONG.DB. The text must be a US ZIP (five digits,
// ZIP+4, or eleven digits with dashes); its first five characters are placed
// by the map's rule (the row itself, or the nearest following ZIP within 20
// of it and below 99500) and the row's coordinates must both be numbers.
bool getLatLong(dbe::Cursor& latLong, const QString& zip, double& latitude, double& longitude);

struct RunOptions {
  int numField = 1;   // Num1..Num5
  bool inMiles = true;
  double homeLatitude = 0;
  double homeLongitude = 0;
};

// The distance from home to a ZIP as written into the field: -1 unless
// getLatLong places it.
double DistanceTo(dbe::Cursor& latLong, const QString& zip, const RunOptions& options);

// Writes the distances into the contacts `contacts` shows, from its first
// row to its end. The rows are listed first, so a contact moved in the
// cursor's order by its new value is still met once. For each contact the
// count goes up and `step`(count) runs; false stops the run there. A value
// equal to the distance is not written. The cursor's controls stay detached
// during the run, and it goes back to the row it stood on. A failed write (a
// row another program holds) cancels the edit, restores the cursor and
// raises; `count` then holds the contacts visited so far.
void ComputeDistances(dbe::Cursor& contacts, dbe::Cursor& latLong, const RunOptions& options,
                      const std::function<bool(int)>& step, int& count);

}  // namespace distance

class TfrmDistance : public QDialog {
  Q_OBJECT
 public:
  TfrmDistance(ContactScreen& main, QWidget* parent = nullptr);
  ~TfrmDistance() override;

  QWidget* Panel[5];   // Panel1..Panel5, the pages
  QPushButton *Button1, *Button2, *btHelp;             // page 1: Close, Next
  QLineEdit* edZip;                                    // page 2
  QPushButton *Button3, *Button4;
  QRadioButton* rbNum[5];                              // page 3: rbNum1..rbNum5
  QPushButton *btNumeric, *btArrange, *Button5, *Button6;
  QRadioButton *rbMiles, *rbKilometre;                 // page 4
  QPushButton *Button7, *Button8;
  QLabel* lblCount;                                    // page 5
  QPushButton *Button9, *Button10;

  double homeLatitude = 0, homeLongitude = 0;
  bool distanceRunning = false;
  bool distanceAbort = false;

  // Shows page n (1..5) alone.
  void showpanel(int n);
  // The radio captions from the current logical database's labels Num1..Num5.
  void InitializeNumericLabels();
  bool getLatLong(const QString& zip, double& latitude, double& longitude);
  // Button10: "OK" runs, "Abort" stops the run, "Close" closes.
  void Button10Click();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void FormShow();
  void run();
  void btNumericClick();
  void btArrangeClick();

  ContactScreen& main_;
  std::unique_ptr<dbe::Cursor> tblLat;
  bool shown_ = false;
  bool closeAfterRun_ = false;
};
