#pragma once
// The US map's grid and what is measured on it: the picture is a plain
// longitude/latitude grid of 464 x 231 pixels, 130.5 degrees west and 50
// north at pixel (0, 0), 0.14 degree a column eastward and 0.11 degree a row
// southward. Every coordinate counts by its absolute value, so west
// longitudes may be stored with or without a minus sign. Nearest integers
// round halves to even.
#include <QPoint>
#include <QPointF>
#include <QString>

class QColor;
class QPainter;
class QRect;

namespace dbe {
class Cursor;
}

namespace usmap {

inline constexpr int kMapWidth = 464;
inline constexpr int kMapHeight = 231;

// The pixel of a place.
QPoint MapPixel(double longitude, double latitude);
// The place of a pixel, as (longitude, latitude), both positive.
QPointF MapPlace(int x, int y);

// The approximate distance between two places, a whole number of miles (or
// of kilometres), with " mi" or " km" appended when withUnit is set.
QString ApproxMapDistance(bool inMiles, bool withUnit, double longitude1, double latitude1, double longitude2,
                          double latitude2);

// A raised frame one pixel wide on the rectangle's edges: top and left in
// the button-highlight colour, bottom and right in the button-shadow colour.
void DrawRaisedFrame(QPainter& painter, const QRect& r);

// A 4-pixel dot in `colour` with a raised frame around it; the painter's pen
// is left at the dot, where DrawMapLineTo starts. `pen` keeps that point.
void PlotMapPoint(QPainter& painter, QPoint& pen, const QColor& colour, double longitude, double latitude);
// A 1-pixel line in `colour` from `pen` to the place; `pen` moves there.
void DrawMapLineTo(QPainter& painter, QPoint& pen, const QColor& colour, double longitude, double latitude);

// Places the LATLONG.DB cursor on the row of `zip` (already cut to five
// characters) or on the nearest following ZIP within 20 of it (below 99500).
// False for a ZIP whose coordinates are missing ("-1"), for a text that is
// no number and not in the table, and for a search that runs past the last
// row. On true the row's XLong and YLat are the place.
bool GotoBestMatch(dbe::Cursor& latLong, const QString& zip);
// The place of the cursor's row as (longitude, latitude); false when either
// text is no number or XLong is "-1".
bool RowPlace(const dbe::Cursor& latLong, double& longitude, double& latitude);

// The US time zone of a ZIP by its first three digits: -1 none, 0 Eastern,
// 1 Central, 2 Mountain, 3 Pacific. `ok` is false when they are no number.
int UsZoneOfZip(const QString& zip, bool* ok = nullptr);

}  // namespace usmap
