// The map grid, distances and the ZIP look-up on LATLONG.DB.
#include "comms/MapGeo.h"

#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"

#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QPalette>

#include <cmath>
#include <numbers>

namespace usmap {

namespace {

// std::nearbyint rounds halves to even under the default rounding mode.
int nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

// Blanks at either end are ignored. An empty or blank text, or one with other characters, leaves
// the result false and out at 0.
bool toNumber(const std::string& text, double& out) {
  bool ok = false;
  out = QString::fromStdString(text).trimmed().toDouble(&ok);
  return ok;
}

}  // namespace

// QRect's right() and bottom() are the last pixels inside the rectangle, so all four lines lie on
// its own edges. The colours are read from the application palette on each call.
void DrawRaisedFrame(QPainter& p, const QRect& r) {
  const QPalette pal = QApplication::palette();
  p.setPen(QPen(pal.color(QPalette::Light), 1));
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom());
  p.setPen(QPen(pal.color(QPalette::Dark), 1));
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

// 7.142857… is 1/0.14 and 9.0909… is 1/0.11, the inverse of MapPlace. Example: longitude -120,
// latitude 40 gives x = 10.5 × 7.142857 = 75 and y = 10 × 9.0909 = 90.91, rounded to 91.
QPoint MapPixel(double longitude, double latitude) {
  return {nearest((130.5 - std::fabs(longitude)) * 7.142857142857143),
          nearest((50 - std::fabs(latitude)) * 9.090909090909092)};
}

// Example: pixel (75, 91) gives |10.5 - 130.5| = 120 and |10.01 - 50| = 39.99, so a round trip
// through MapPixel can move a place by up to half a row or column.
QPointF MapPlace(int x, int y) { return {std::fabs(x * 0.14 - 130.5), std::fabs(y * 0.11 - 50)}; }

QString ApproxMapDistance(bool inMiles, bool withUnit, double longitude1, double latitude1, double longitude2,
                          double latitude2) {
  longitude1 = std::fabs(longitude1);
  latitude1 = std::fabs(latitude1);
  longitude2 = std::fabs(longitude2);
  latitude2 = std::fabs(latitude2);
  // A degree of latitude is taken as 69 miles, and a degree of longitude shrinks by the cosine of
  // the mean latitude, converted to radians. Example: (100, 40) to (100, 41) gives dLat -69 and
  // dLong 0, so "69 mi", or 69 × 1.6129 = 111.3, shown as "111 km".
  const double dLat = (latitude1 - latitude2) * 69;
  const double dLong = (longitude1 - longitude2) * 69 * std::cos((latitude1 + latitude2) * 0.5 * std::numbers::pi / 180);
  double d = std::sqrt(dLat * dLat + dLong * dLong);
  // 1.6129… is 1/0.62, taking 0.62 miles to the kilometre.
  if (!inMiles) d *= 1.6129032258064515;
  QString text = QString::number(nearest(d));
  if (withUnit) text += inMiles ? QStringLiteral(" mi") : QStringLiteral(" km");
  return text;
}

void PlotMapPoint(QPainter& painter, QPoint& pen, const QColor& colour, double longitude, double latitude) {
  const QPoint at = MapPixel(longitude, latitude);
  // The square-capped 4-pixel pen draws a small filled square at the point. The frame then spans
  // from two pixels before the point to two after it on each axis.
  painter.setPen(QPen(colour, 4, Qt::SolidLine, Qt::SquareCap));
  painter.drawPoint(at);
  DrawRaisedFrame(painter, QRect(QPoint(at.x() - 2, at.y() - 2), QPoint(at.x() + 2, at.y() + 2)));
  // Keeping the dot lets the next DrawMapLineTo start there.
  pen = at;
}

void DrawMapLineTo(QPainter& painter, QPoint& pen, const QColor& colour, double longitude, double latitude) {
  const QPoint at = MapPixel(longitude, latitude);
  painter.setPen(QPen(colour, 1));
  painter.drawLine(pen, at);
  pen = at;
}

bool GotoBestMatch(dbe::Cursor& latLong, const QString& zip) {
  const std::string key = zip.toStdString();
  // One seek finds the ZIP itself or the one following it. Past the last key
  // the engine stands on the last row: nothing follows.
  latLong.findNearest({dbe::Value(key)});
  if (latLong.eof() || latLong.isEmpty()) return false;
  // An exact row wins at once, but only when its coordinates are present.
  if (latLong.fieldByName("Zip").asString() == key) return latLong.fieldByName("XLong").asString() != "-1";
  bool ok = false;
  // From here the cursor stands on the following ZIP. Example: "12345" landing on "12350" is 5
  // away and is accepted. Landing on "12370" (25 away), or on any ZIP from 99500 up, is refused.
  const int wanted = zip.trimmed().toInt(&ok);
  if (!ok) return false;
  if (latLong.fieldByName("XLong").asString() == "-1") return false;
  const int found = QString::fromStdString(latLong.fieldByName("Zip").asString()).trimmed().toInt(&ok);
  if (!ok) return false;
  return found < 99500 && std::abs(found - wanted) <= 20;
}

bool RowPlace(const dbe::Cursor& latLong, double& longitude, double& latitude) {
  const std::string x = latLong.fieldByName("XLong").asString();
  // "-1" in XLong marks a row without coordinates, so YLat is not read.
  if (x == "-1") return false;
  return toNumber(x, longitude) && toNumber(latLong.fieldByName("YLat").asString(), latitude);
}

int UsZoneOfZip(const QString& zip, bool* ok) {
  bool good = false;
  // Only the first three characters count, so "606" and "60614" both give 606. A text shorter than
  // three digits is read as it stands.
  const int n = zip.left(3).toInt(&good);
  if (ok) *ok = good;
  if (!good) return -1;
  // Upper bound of each run of three-digit prefixes and its zone.
  static constexpr struct {
    int last;
    int zone;
  } runs[] = {{3, -1},   {323, 0},  {325, 1},  {349, 0},  {397, 1},  {398, -1}, {400, 0},  {401, 1},
              {462, 0},  {465, 1},  {466, 0},  {467, -1}, {468, 0},  {469, 1},  {474, 0},  {477, 1},
              {478, 0},  {479, 1},  {480, 0},  {498, -1}, {499, 0},  {576, 1},  {577, 2},  {579, -1},
              {585, 1},  {586, 2},  {588, 1},  {589, -1}, {599, 2},  {799, 1},  {884, 2},  {885, 1},
              {888, -1}, {978, 3},  {979, 2},  {994, 3}};
  // A negative prefix such as "-12" returns -1 while ok stays true.
  if (n < 0) return -1;
  // The runs are in ascending order, and the first whose upper bound reaches n decides. Example:
  // 606 passes 599 and stops at 799, zone 1; 21 stops at 323, zone 0; 2 stops at 3, giving -1.
  // Anything above 994 falls through to -1.
  for (const auto& r : runs)
    if (n <= r.last) return r.zone;
  return -1;
}

}  // namespace usmap
