/*
 * Turns the font fields of a database row into Qt fonts and colours and gives them to the controls
 * of a window. Reading goes through LoadScreenFonts, which calls ReadStoredFont once per prefix;
 * it reads fields through storedNumber and storedField, falls back to defaults, and decodes with
 * ByteToFontStyle and ColorFromRgbValue. Applying goes through ApplyScreenFonts, which first sets
 * the window's show-hints property and then walks the child widgets. It sorts each one with
 * ScreenFontKindOf and sets its font and palette in giveKind, and it descends only into containers
 * that got no font. One application-wide event filter, installed on the first SetFormShowHint,
 * reads that property to drop tool tips.
 */
#include "core/ScreenFonts.h"

#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>

#include <exception>
#include <string>

// ---- the style byte ------------------------------------------------------------------

int FontStyleToByte(const FontStyles& s) {
  // Each flag adds its own bit, so bold with underline gives 2 | 8 = 10.
  return (s.bold ? kStyleBold : 0) | (s.italic ? kStyleItalic : 0) | (s.underline ? kStyleUnderline : 0) |
         (s.strikeOut ? kStyleStrikeOut : 0);
}

// Only the four masks are tested, so 10 gives bold and underline, while 1 or 32 give no style at
// all.
FontStyles ByteToFontStyle(int b) {
  FontStyles s;
  s.bold = (b & kStyleBold) != 0;
  s.italic = (b & kStyleItalic) != 0;
  s.underline = (b & kStyleUnderline) != 0;
  s.strikeOut = (b & kStyleStrikeOut) != 0;
  return s;
}

FontStyles FontStylesOf(const QFont& f) {
  FontStyles s;
  s.bold = f.bold();
  s.italic = f.italic();
  s.underline = f.underline();
  s.strikeOut = f.strikeOut();
  return s;
}

void SetFontStyles(QFont& f, const FontStyles& s) {
  f.setBold(s.bold);
  f.setItalic(s.italic);
  f.setUnderline(s.underline);
  f.setStrikeOut(s.strikeOut);
}

// ---- colours --------------------------------------------------------------------------

QColor ColorFromRgbValue(qint64 v) {
  // Negative values and anything above three bytes, such as a blank field read as an out-of-range
  // number, fall back to black.
  if (v < 0 || v > 0xFFFFFF) return QColor(Qt::black);
  // The low byte is red, so 0x102030 gives red 0x30, green 0x20 and blue 0x10.
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

int RgbValueOfColor(const QColor& c) {
  if (!c.isValid()) return 0;
  // A colour held in another spec (HSV, CMYK) is converted first, so the packed bytes are its RGB
  // components; this is the inverse of ColorFromRgbValue.
  const QColor rgb = c.toRgb();
  return rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16);
}

// ---- stored fonts ----------------------------------------------------------------------

ScreenFont::ScreenFont() : font(QStringLiteral("Arial"), 9), color(Qt::black) {
  // Setting the four flags explicitly marks them as the font's own instead of leaving them
  // unresolved.
  SetFontStyles(font, FontStyles{});
}

namespace {

// The field name is the prefix plus the suffix, e.g. "FontLabel" + "Size" gives "FontLabelSize"; a
// null result means the row has no such field.
const dbe::Field* storedField(const dbe::Cursor& row, const QString& prefix, const char* suffix) {
  return row.findField((prefix + QLatin1String(suffix)).toStdString());
}

// A whole number field's value; `def` when blank, missing or unreadable.
qint64 storedNumber(const dbe::Cursor& row, const QString& prefix, const char* suffix, qint64 def) {
  const dbe::Field* f = storedField(row, prefix, suffix);
  if (!f || f->isNull()) return def;
  try {
    // A value that cannot be read as a whole number throws, and the catch below turns that into
    // `def`.
    return f->asInteger();
  } catch (const std::exception&) {
    return def;
  }
}

}  // namespace

void ReadStoredFont(const dbe::Cursor& row, const QString& prefix, ScreenFont& sf) {
  // Blank, missing or unreadable sizes read as 0, and anything outside 1..1000 leaves the current
  // size, e.g. the constructor's 9 points.
  const qint64 size = storedNumber(row, prefix, "Size", 0);
  if (size >= 1 && size <= 1000) sf.font.setPointSize(static_cast<int>(size));
  // A missing or blank colour gives 0, which decodes to black rather than keeping the old colour.
  sf.color = ColorFromRgbValue(storedNumber(row, prefix, "Color", 0));
  // A name made only of spaces trims to empty and also keeps the current family.
  if (const dbe::Field* name = storedField(row, prefix, "Name"); name && !name->isNull()) {
    const QString face = QString::fromStdString(name->asString()).trimmed();
    if (!face.isEmpty()) sf.font.setFamily(face);
  }
  // Only the low byte is decoded, so 0x102 becomes 2, which is bold.
  SetFontStyles(sf.font, ByteToFontStyle(static_cast<int>(storedNumber(row, prefix, "Style", 0) & 0xFF)));
}

void WriteStoredFont(dbe::Cursor& row, const QString& prefix, const ScreenFont& sf) {
  // Builds the full field name the same way storedField does when reading, so the two sides always
  // agree on the prefix and suffix.
  auto field = [&](const char* suffix) -> dbe::Field& { return row.fieldByName((prefix + QLatin1String(suffix)).toStdString()); };
  // Uses the whole point size when there is one, otherwise the fractional point size rounded.
  const int size = sf.font.pointSize() > 0 ? sf.font.pointSize() : qRound(sf.font.pointSizeF());
  field("Size").setAsInteger(size);
  field("Color").setAsInteger(RgbValueOfColor(sf.color));
  field("Name").setAsString(sf.font.family().toStdString());
  field("Style").setAsInteger(FontStyleToByte(FontStylesOf(sf.font)));
}

void LoadScreenFonts(const dbe::Cursor& databaseRow, ScreenFonts& fonts) {
  ReadStoredFont(databaseRow, QStringLiteral("FontLabel"), fonts.label);
  ReadStoredFont(databaseRow, QStringLiteral("FontData"), fonts.data);
  ReadStoredFont(databaseRow, QStringLiteral("FontGrid"), fonts.grid);
}

// ---- giving fonts to controls ---------------------------------------------------------------

ScreenFontKind ScreenFontKindOf(const QWidget* w) {
  // A set property decides on its own, compared without case; an unknown value such as "big" gives
  // None instead of falling through to the class rules.
  const QVariant named = w->property(kScreenFontProperty);
  if (named.isValid()) {
    const QString k = named.toString().toLower();
    if (k == QLatin1String("label")) return ScreenFontKind::Label;
    if (k == QLatin1String("data")) return ScreenFontKind::Data;
    if (k == QLatin1String("grid")) return ScreenFontKind::Grid;
    if (k == QLatin1String("gridcells")) return ScreenFontKind::GridCells;
    return ScreenFontKind::None;
  }
  // Tested before every class rule, so buttons and menus only get a screen font through the
  // property.
  if (qobject_cast<const QPushButton*>(w) || qobject_cast<const QToolButton*>(w) || qobject_cast<const QMenu*>(w) ||
      qobject_cast<const QMenuBar*>(w))
    return ScreenFontKind::None;
  // Data-bound controls whose Qt base class tells the wrong story: a field's
  // text shown as a label, a picture, and a radio group on a group box.
  if (w->inherits("ui::data::DbText")) return ScreenFontKind::Data;
  // inherits() compares class names from Qt's meta data, so these data-bound classes are matched
  // without their headers.
  if (w->inherits("ui::data::DbImage")) return ScreenFontKind::None;
  if (w->inherits("ui::data::DbRadioGroup")) return ScreenFontKind::Label;
  if (qobject_cast<const QLabel*>(w) || qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))
    return ScreenFontKind::Label;
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
      qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
      qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QListView*>(w))
    return ScreenFontKind::Data;
  // QTableView is not a QListView, so table views reach this rule only after the data rules have
  // failed.
  if (qobject_cast<const QTableView*>(w)) return ScreenFontKind::Grid;
  return ScreenFontKind::None;
}

namespace {

// Makes every property of a widget's current font its own, so a font given to
// its parent does not reach it.
void pinFont(QWidget* w) {
  // Setting each property again marks it as set on this widget, so Qt no longer lets a font set on
  // the parent replace it.
  QFont f = w->font();
  f.setFamily(f.family());
  // A size given in pixels reports a point size of -1, so the pixel size is set again instead.
  if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF());
  else f.setPixelSize(f.pixelSize());
  SetFontStyles(f, FontStylesOf(f));
  w->setFont(f);
}

// Only the Active and Inactive groups get the colour; the Disabled group keeps its own.
void giveFont(QWidget* w, const ScreenFont& sf, std::initializer_list<QPalette::ColorRole> roles) {
  w->setFont(sf.font);
  QPalette p = w->palette();
  for (QPalette::ColorRole role : roles) {
    // Disabled controls keep their greyed text.
    p.setColor(QPalette::Active, role, sf.color);
    p.setColor(QPalette::Inactive, role, sf.color);
  }
  w->setPalette(p);
}

void giveKind(QWidget* w, ScreenFontKind kind, const ScreenFonts& fonts) {
  switch (kind) {
    case ScreenFontKind::None: return;
    case ScreenFontKind::Label:
      giveFont(w, fonts.label, {QPalette::WindowText, QPalette::ButtonText, QPalette::Text});
      return;
    case ScreenFontKind::Data:
      giveFont(w, fonts.data, {QPalette::Text, QPalette::WindowText, QPalette::ButtonText});
      return;
    case ScreenFontKind::Grid:
      giveFont(w, fonts.grid, {QPalette::Text, QPalette::WindowText, QPalette::ButtonText});
      // The table view is compound and is never walked into, so its header gets the grid font
      // here.
      if (auto* view = qobject_cast<QTableView*>(w)) {
        giveFont(view->horizontalHeader(), fonts.grid, {QPalette::ButtonText, QPalette::WindowText});
      }
      return;
    case ScreenFontKind::GridCells:
      if (auto* view = qobject_cast<QTableView*>(w)) {
        // The headers are pinned before the view's font is set, so they keep their current font
        // while only the cells take the grid font.
        pinFont(view->horizontalHeader());
        pinFont(view->verticalHeader());
      }
      giveFont(w, fonts.grid, {QPalette::Text});
      return;
  }
}

// Compound controls whose inner widgets are parts of the control rather than
// controls of the window: they are not walked into.
bool isCompound(const QWidget* w) {
  // QScrollArea is itself a QAbstractScrollArea, so it must be excluded before the general test
  // below.
  if (qobject_cast<const QScrollArea*>(w)) return false;  // holds controls of the window
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
         qobject_cast<const QCalendarWidget*>(w) || qobject_cast<const QTabBar*>(w) ||
         qobject_cast<const QMenu*>(w) || qobject_cast<const QMenuBar*>(w);
}

void walk(QWidget* parent, const ScreenFonts& fonts) {
  for (QObject* child : parent->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    // Top-level children, such as dialogs owned by this window, are skipped here.
    if (!w || w->isWindow()) continue;  // other windows get their fonts when prepared
    const ScreenFontKind kind = ScreenFontKindOf(w);
    // Hidden controls get no font, but a hidden container of kind None is still descended into
    // below.
    if (!w->isHidden()) giveKind(w, kind, fonts);
    // A control that got a font hands it to its inner parts itself.
    if (kind == ScreenFontKind::None && !isCompound(w)) walk(w, fonts);
  }
}

// Swallows tool tips of windows whose show-hints switch is off.
class HintSwitch : public QObject {
 public:
  static void install() {
    // The QPointer becomes null if the filter is destroyed along with qApp, so a later call
    // installs a new one; with no qApp nothing is installed.
    static QPointer<HintSwitch> filter;
    if (!filter && qApp) {
      filter = new HintSwitch(qApp);
      qApp->installEventFilter(filter);
    }
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::ToolTip) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // Returning true swallows the tool tip event; watched objects that are not widgets pass
    // through.
    return w && !FormShowHint(w->window());
  }

 private:
  using QObject::QObject;
};

constexpr const char* kShowHintProperty = "showHint";

}  // namespace

void ApplyScreenFonts(QWidget* form, const ScreenFonts& fonts, bool showHint) {
  if (!form) return;
  // The switch is set first, so it holds even for a window whose walk gives no control a font.
  SetFormShowHint(form, showHint);
  walk(form, fonts);
}

void ApplyScreenFonts(QWidget* form, const ScreenFonts& fonts, const dbe::Cursor& settingsRow) {
  bool showHint = false;
  // A missing, blank or unreadable ShowHint leaves the switch off.
  if (const dbe::Field* f = settingsRow.findField("ShowHint"); f && !f->isNull()) {
    try {
      showHint = f->asBoolean();
    } catch (const std::exception&) {
    }
  }
  ApplyScreenFonts(form, fonts, showHint);
}

void ReapplyScreenFonts(const dbe::Cursor& databaseRow, const dbe::Cursor& settingsRow, ScreenFonts& fonts,
                        const QList<QWidget*>& longLivedWindows, bool showHint) {
  LoadScreenFonts(databaseRow, fonts);
  for (QWidget* w : longLivedWindows) {
    if (!w) continue;
    ApplyScreenFonts(w, fonts, settingsRow);
    // This runs after ApplyScreenFonts has set the switch from the row, so the `showHint` argument
    // wins.
    SetFormShowHint(w, showHint);
  }
}

void SetFormShowHint(QWidget* form, bool on) {
  if (!form) return;
  HintSwitch::install();
  // The property lives on the window itself; FormShowHint looks it up through each widget's
  // window().
  form->setProperty(kShowHintProperty, on);
}

bool FormShowHint(const QWidget* form) {
  if (!form) return true;
  const QVariant v = form->property(kShowHintProperty);
  // A property that was never set counts as on.
  return !v.isValid() || v.toBool();
}
