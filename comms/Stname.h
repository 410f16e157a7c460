#pragma once
// Which state lies under a pixel of the US map, told by a fixed table of
// horizontal runs of pixels (made by tools/mkdata/make_usmap.py), and the
// states' names. The map picture itself is drawn from the same runs.
#include <QString>

class QImage;

namespace stname {

struct StateSpan {
  int row;
  int firstX;
  int lastX;    // inclusive
  char code[4];   // a state's postal code, or "CA1" / "CA2" for the two halves of California
};

// Ordered by row; within a row the last span holding a pixel wins.
extern const StateSpan StateSpanTable[];
extern const int StateSpanCount;

// The state at pixel (x, y): `code` is set to it (empty when none) and, when
// there is one, `name` to its name; otherwise `name` stays as it was.
void StateAtMapPoint(int x, int y, QString& name, QString& code);

// The English name of a postal code (the 50 states, DC, PR, VI) or of "CA1"
// ("N. California") and "CA2" ("S. California"); empty for anything else.
// Exact and case-sensitive.
QString StateCodeToName(const QString& code);

// The map picture: black borders on silver, each state filled with its main
// time zone's colour (Pacific cyan, Mountain green, Central yellow, Eastern
// white). Made once, then shared.
const QImage& MapPicture();

}  // namespace stname
