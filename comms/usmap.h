#pragma once
// The US map window: the current contact and the user's own ZIP on a map of
// the 48 contiguous states, joined by a line with the distance, the
// contact's US time zone, six clocks (four US zones, London, Sydney) showing
// the real time of each place, and, while the pointer moves over the map, the state under
// it with its area-code picture and the distance from home.
#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QTime>

#include <array>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TClock;
class TWinPlace;

namespace dbe {
class Cursor;
}
namespace ui::data {
class DataSource;
class DbNavigator;
}  // namespace ui::data

namespace usmap {

// The times of day of Clock1..Clock6 (Pacific, Mountain, Central, Eastern,
// London, Sydney) at the instant `now`, each from the system's zone
// database. The home ZIP plays no part: the PC's clock is an instant.
std::array<QTime, 6> ClockTimes(const QDateTime& now);

}  // namespace usmap

class TfrmUSAMap : public QDialog {
 public:
  // `contacts` is the main window's contact cursor and `dsContact` its data
  // source; the window follows and moves it.
  TfrmUSAMap(dbe::Cursor* contacts, ui::data::DataSource* dsContact, QWidget* parent = nullptr);
  ~TfrmUSAMap() override;

  QLabel *Label2, *lblCityStZip, *lblTZ, *lblStateName, *lblDistance, *imState, *Image1;
  std::array<QLabel*, 6> lbl{};
  std::array<TClock*, 6> Clock{};
  QLineEdit* Edit1;
  QPushButton* btClose;
  QWidget *Panel1, *Panel2;
  ui::data::DbNavigator* DBNavigator1;
  QAction *Timezones1, *Clearmap1, *Stateareacodes1, *Kilometers1;

  // The map as shown (Image1) and clean (Image2).
  const QImage& map() const { return map_; }

  void dsContactDataChange();
  void Edit1Change();
  void Clock1Minute();
  // A mouse move over the map at picture pixel (x, y).
  void Image1MouseMove(int x, int y);

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void done(int r) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void FormShow();
  void FormClose();
  void PlotCurrentPoint(const QString& home, const QString& contact);
  bool GotoBestMatch(const QString& zip, double& longitude, double& latitude);
  // Each clock shows its place's time now.
  void setClocks();
  void fitHeight(int margin);
  void fitWidth();
  // A window reaching past the screen's bottom or right edge moves back in.
  void keepOnScreen();
  void showMap();
  QString contactText(const char* field) const;

  dbe::Cursor* contacts_;
  ui::data::DataSource* dsContact_;
  std::unique_ptr<dbe::Cursor> tblLat, tblBitmap;
  TWinPlace* WinPlace1;
  QImage map_;
  QPoint pen_;
  bool shown_ = false, saved_ = false, stateTrackBusy_ = false;
};
