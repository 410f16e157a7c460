#pragma once
// Screen fonts: each logical database carries a label font (captions, check
// boxes, radio buttons), a data font (edits, lists, memos, combo boxes) and a
// grid font (grids), stored in its DATABASE.DB row. The main window holds them
// at run time (ScreenFonts) and every window is given them by control class
// before it is first shown (ApplyScreenFonts).
//
// Stored fonts, for every font of the tables (FontLabel*, FontData*, FontGrid*
// of DATABASE.DB; EnvFont*, RepFont* of SETTINGS.DB): <prefix>Name (face),
// <prefix>Size (points), <prefix>Color (an RGB value, red in the low byte) and
// <prefix>Style (the style byte: bold 2, italic 4, underline 8, strike-out
// 16; value 1 and the bits above 16 carry nothing).
//
// The main window's controls are built later; the routines take the window
// and the table rows they need as arguments.
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

class QWidget;

namespace dbe {
class Cursor;
}

// ---- the style byte ------------------------------------------------------------------

struct FontStyles {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  friend bool operator==(const FontStyles&, const FontStyles&) = default;
};

inline constexpr int kStyleBold = 2;
inline constexpr int kStyleItalic = 4;
inline constexpr int kStyleUnderline = 8;
inline constexpr int kStyleStrikeOut = 16;

int FontStyleToByte(const FontStyles& styles);
// Bits other than 2, 4, 8 and 16 are ignored.
FontStyles ByteToFontStyle(int styleByte);
FontStyles FontStylesOf(const QFont& font);
void SetFontStyles(QFont& font, const FontStyles& styles);

// ---- colours as RGB values ------------------------------------------------------------

// Red in the low byte, then green, then blue. A value outside 0..0xFFFFFF is
// no RGB value and gives black.
QColor ColorFromRgbValue(qint64 value);
// An invalid colour gives 0 (black).
int RgbValueOfColor(const QColor& color);

// ---- stored fonts ----------------------------------------------------------------------

// A font with its colour (Qt keeps colours in palettes, not in fonts).
struct ScreenFont {
  QFont font;
  QColor color;

  // Arial, 9 points, black, no style: what a new logical database gets.
  ScreenFont();
};

// Reads <prefix>Size, <prefix>Color, <prefix>Name and <prefix>Style of the
// row the cursor stands on into `font`. A blank or missing size (or one below
// 1) and a blank or missing name keep what `font` had; a blank colour is black
// and a blank style no style.
void ReadStoredFont(const dbe::Cursor& row, const QString& prefix, ScreenFont& font);
// Writes the four fields (the cursor must be in edit or insert mode).
void WriteStoredFont(dbe::Cursor& row, const QString& prefix, const ScreenFont& font);

// ---- the screen fonts of a logical database -----------------------------------------------

struct ScreenFonts {
  ScreenFont label;  // fontLabel
  ScreenFont data;   // fontData
  ScreenFont grid;   // fontGrid
};

// Reads the label, data and grid fonts from the logical database's DATABASE.DB
// row (FontLabel*, FontData*, FontGrid*) into the holders.
void LoadScreenFonts(const dbe::Cursor& databaseRow, ScreenFonts& fonts);

// Which font a control gets.
enum class ScreenFontKind {
  None,       // keeps its design font
  Label,      // label font
  Data,       // data font
  Grid,       // grid font, for the cells and the title row
  GridCells,  // grid font for the cells only (string grids)
};

// A control may name its kind in this property ("none", "label", "data",
// "grid", "gridcells"); it then overrides the class rules, for controls whose
// Qt class tells the wrong story (a radio group built on QGroupBox, a
// data-bound text built on QLabel, a string grid built on QTableView).
inline constexpr const char* kScreenFontProperty = "screenFont";

// The kind a control gets by its class, in this order (the first that
// matches; a class matches its descendants too):
//   the screenFont property, when set        that kind
//   push and tool buttons, menus, menu bars  none
//   data-bound texts (ui::data::DbText)      data
//   data-bound pictures (DbImage)            none
//   data-bound radio groups (DbRadioGroup)   label
//   labels, check boxes, radio buttons       label
//   line edits, text edits, plain text edits,
//   combo boxes, spin boxes and date/time
//   edits, list views (list boxes)           data
//   table views (grids)                      grid
//   anything else (panels, frames, group
//   boxes, tab widgets, ...)                 none
ScreenFontKind ScreenFontKindOf(const QWidget* control);

// Gives every control of the window its font by ScreenFontKindOf, copying
// face, size, styles and colour. A control hidden when this runs is passed
// over and keeps its design font when it is shown later (controls inside a
// hidden container, such as the other pages of a tab widget, are visited).
// The window itself keeps its font, and so do the inner parts of compound
// controls (calendars, spin box buttons) other than through their owner. Also
// sets the window's show-hints switch.
void ApplyScreenFonts(QWidget* form, const ScreenFonts& fonts, bool showHint);
// The same, with the show-hints switch from ShowHint of the SETTINGS.DB row
// (off when the row has no such value).
void ApplyScreenFonts(QWidget* form, const ScreenFonts& fonts, const dbe::Cursor& settingsRow);

// Loads the fonts from the DATABASE.DB row, then prepares each of the
// long-lived windows again (ApplyScreenFonts with the settings row) and sets
// their show-hints switch to `showHint`.
void ReapplyScreenFonts(const dbe::Cursor& databaseRow, const dbe::Cursor& settingsRow, ScreenFonts& fonts,
                        const QList<QWidget*>& longLivedWindows, bool showHint);

// ---- the show-hints switch of a window ----------------------------------------------------

// While a window's switch is off, its controls show no tool tips. Windows
// whose switch was never set show them.
void SetFormShowHint(QWidget* form, bool on);
bool FormShowHint(const QWidget* form);
