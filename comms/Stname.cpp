// The state look-up over the span table, the state names and the map picture.
#include "comms/Stname.h"

#include "comms/MapGeo.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cstring>

namespace stname {

namespace {

// The table must be sorted by row. The binary search gives the first span of row y. When row y has
// none, it gives a span of another row or the end, which the callers' loops reject at once.
const StateSpan* rowBegin(int y) {
  return std::lower_bound(StateSpanTable, StateSpanTable + StateSpanCount, y,
                          [](const StateSpan& s, int row) { return s.row < row; });
}

// The state of a pixel as drawn: the California halves count as California.
const char* drawnState(int x, int y) {
  const char* code = nullptr;
  // Later matching spans overwrite earlier ones. Comparing only two characters folds "CA1" and
  // "CA2" into "CA", so no border is drawn between the halves and zoneColour finds California in
  // its Pacific list.
  for (const StateSpan* s = rowBegin(y); s != StateSpanTable + StateSpanCount && s->row == y; ++s)
    if (s->firstX <= x && x <= s->lastX) code = std::strncmp(s->code, "CA", 2) == 0 ? "CA" : s->code;
  return code;
}

// Any code in none of the three lists gets white: the Eastern states, and also AK, HI, DC, PR and
// VI.
QRgb zoneColour(const char* code) {
  static const char* const pacific[] = {"WA", "OR", "CA", "NV"};
  static const char* const mountain[] = {"ID", "MT", "WY", "UT", "CO", "AZ", "NM"};
  static const char* const central[] = {"ND", "SD", "NE", "KS", "OK", "TX", "MN", "IA", "MO", "AR",
                                        "LA", "WI", "IL", "MS", "AL", "TN"};
  auto in = [code](const auto& list) {
    return std::any_of(std::begin(list), std::end(list), [code](const char* c) { return std::strcmp(c, code) == 0; });
  };
  if (in(pacific)) return qRgb(0, 255, 255);
  if (in(mountain)) return qRgb(0, 255, 0);
  if (in(central)) return qRgb(255, 255, 0);
  return qRgb(255, 255, 255);
}

}  // namespace

void StateAtMapPoint(int x, int y, QString& name, QString& code) {
  code.clear();
  const char* found = nullptr;
  // Unlike drawnState, this keeps the raw code, so California answers "CA1" or "CA2", with the
  // name "N. California" or "S. California".
  for (const StateSpan* s = rowBegin(y); s != StateSpanTable + StateSpanCount && s->row == y; ++s)
    if (s->firstX <= x && x <= s->lastX) found = s->code;
  if (!found) return;
  code = QString::fromLatin1(found);
  name = StateCodeToName(code);
}

QString StateCodeToName(const QString& code) {
  static const struct {
    const char* code;
    const char* name;
  } names[] = {
      {"AL", "Alabama"},       {"AK", "Alaska"},         {"AZ", "Arizona"},        {"AR", "Arkansas"},
      {"CA", "California"},    {"CO", "Colorado"},       {"CT", "Connecticut"},    {"DE", "Delaware"},
      {"FL", "Florida"},       {"GA", "Georgia"},        {"HI", "Hawaii"},         {"ID", "Idaho"},
      {"IL", "Illinois"},      {"IN", "Indiana"},        {"IA", "Iowa"},           {"KS", "Kansas"},
      {"KY", "Kentucky"},      {"LA", "Louisiana"},      {"ME", "Maine"},          {"MD", "Maryland"},
      {"MA", "Massachusetts"}, {"MI", "Michigan"},       {"MN", "Minnesota"},      {"MS", "Mississippi"},
      {"MO", "Missouri"},      {"MT", "Montana"},        {"NE", "Nebraska"},       {"NV", "Nevada"},
      {"NH", "New Hampshire"}, {"NJ", "New Jersey"},     {"NM", "New Mexico"},     {"NY", "New York"},
      {"NC", "North Carolina"}, {"ND", "North Dakota"},  {"OH", "Ohio"},           {"OK", "Oklahoma"},
      {"OR", "Oregon"},        {"PA", "Pennsylvania"},   {"RI", "Rhode Island"},   {"SC", "South Carolina"},
      {"SD", "South Dakota"},  {"TN", "Tennessee"},      {"TX", "Texas"},          {"UT", "Utah"},
      {"VT", "Vermont"},       {"VA", "Virginia"},       {"WA", "Washington"},     {"WV", "West Virginia"},
      {"WI", "Wisconsin"},     {"WY", "Wyoming"},        {"DC", "Washington, DC"}, {"PR", "Puerto Rico"},
      {"VI", "Virgin Islands"}, {"CA1", "N. California"}, {"CA2", "S. California"},
  };
  // A linear search over 55 entries. The comparison is exact, so "ca" or "CA " finds nothing.
  for (const auto& n : names)
    if (code == QLatin1String(n.code)) return QString::fromLatin1(n.name);
  return {};
}

const QImage& MapPicture() {
  // The function-local static is built on the first call only, with thread-safe initialisation,
  // and every later call returns the same image.
  static const QImage picture = [] {
    QImage img(usmap::kMapWidth, usmap::kMapHeight, QImage::Format_RGB32);
    // Silver stays wherever no span covers a pixel, outside every state.
    img.fill(QColor(192, 192, 192));
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const char* here = drawnState(x, y);
        if (!here) continue;
        // A pixel whose right or lower neighbour lies in another state, or in
        // none, is border.
        auto differs = [here](const char* other) { return !other || std::strcmp(other, here) != 0; };
        // All four neighbours are compared, so a line between two states is drawn on both sides of
        // it, two pixels wide. Any neighbour that no span covers counts as different.
        const bool border = differs(drawnState(x + 1, y)) || differs(drawnState(x, y + 1)) ||
                            differs(drawnState(x - 1, y)) || differs(drawnState(x, y - 1));
        img.setPixel(x, y, border ? qRgb(0, 0, 0) : zoneColour(here));
      }
    return img;
  }();
  return picture;
}

}  // namespace stname
