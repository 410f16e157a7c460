// Screen fonts: the style byte and colours of every stored font, loading a
// logical database's fonts, and giving them to a window's controls by class.
#include "core/ScreenFonts.h"

#include "Tables.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testenv::openDataFolder;
using testenv::openTable;

// The style byte goes through the same ByteToFontStyle decoder the code under test uses. For
// example, 2 | 8 gives bold and underline.
ScreenFont makeFont(const char* family, int size, int styleByte, QColor color) {
  ScreenFont f;
  f.font.setFamily(QString::fromUtf8(family));
  f.font.setPointSize(size);
  SetFontStyles(f.font, ByteToFontStyle(styleByte));
  f.color = color;
  return f;
}

// The font and text colour a control shows, as comparable text.
std::string shown(const QWidget* w, QPalette::ColorRole role = QPalette::WindowText) {
  // Family, point size, the style re-encoded as a byte, and the Active colour for the role form
  // one string. An example is "DejaVu Serif 14 style 10 #563412", so equal strings mean the same
  // visible font.
  const QFont f = w->font();
  return f.family().toStdString() + " " + std::to_string(f.pointSize()) + " style " +
         std::to_string(FontStyleToByte(FontStylesOf(f))) + " " +
         w->palette().color(QPalette::Active, role).name().toStdString();
}

// Uses the same format as the widget overload, so a ScreenFont can be compared with what a control
// shows.
std::string shown(const ScreenFont& f) {
  return f.font.family().toStdString() + " " + std::to_string(f.font.pointSize()) + " style " +
         std::to_string(FontStyleToByte(FontStylesOf(f.font))) + " " + f.color.name().toStdString();
}

}  // namespace

TEST(FontStyleByte, DecodedAndEncoded) {
  struct Case {
    int byte;
    FontStyles styles;
  };
  // Bits with values 2, 4, 8 and 16 map one-to-one to the four FontStyles flags. Combined bits set
  // several flags, and bits 0 and 5–7 set none.
  const Case cases[] = {
      {0, {}},
      {2, {true, false, false, false}},
      {4, {false, true, false, false}},
      {8, {false, false, true, false}},
      {16, {false, false, false, true}},
      {6, {true, true, false, false}},
      {1, {}},  // bit 0 carries nothing
      {30, {true, true, true, true}},
      {0xE1, {}},  // nor do bits 5-7
      {0xFF, {true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(ByteToFontStyle(c.byte), c.styles);
  }
  // Decoding and encoding any byte keeps only the mask 30, or 0b11110. For example, 0xFF gives
  // back 30 and 0xE1 gives back 0.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(FontStyleToByte(ByteToFontStyle(b)), b & 30) << b;
  QFont f;
  SetFontStyles(f, ByteToFontStyle(10));
  // Byte 10 is 2 | 8, so the first and third flags are bold and underline.
  EXPECT_TRUE(f.bold() && f.underline() && !f.italic() && !f.strikeOut());
  EXPECT_EQ(FontStyleToByte(FontStylesOf(f)), 10);
}

TEST(FontColors, RedInTheLowByte) {
  // The low byte is red, the next byte green and the third blue: 0x563412 reads as (0x12, 0x34,
  // 0x56).
  EXPECT_EQ(ColorFromRgbValue(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(ColorFromRgbValue(0x00FF00), QColor(0, 255, 0));
  EXPECT_EQ(ColorFromRgbValue(0xFF0000), QColor(0, 0, 255));
  EXPECT_EQ(ColorFromRgbValue(0x563412), QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(ColorFromRgbValue(-2147483640), QColor(Qt::black));  // a system colour number is no RGB value
  // Any value with bits set above the low 24 is read as black, whether it is negative or just over
  // 0xFFFFFF.
  EXPECT_EQ(ColorFromRgbValue(0x1000000), QColor(Qt::black));
  EXPECT_EQ(RgbValueOfColor(QColor(1, 2, 3)), 0x030201);
  // An invalid QColor is stored as 0.
  EXPECT_EQ(RgbValueOfColor(QColor()), 0);
}

// Every font of the tables is written and read back through the same rules.
TEST(StoredFonts, EveryFontFieldRoundTrips) {
  dbe::Database& db = openDataFolder();
  auto database = openTable(db, "DATABASE.DB");
  auto settings = openTable(db, "SETTINGS.DB");
  ASSERT_TRUE(database->findKey({std::string("LEADS")}));
  struct Place {
    dbe::Cursor* row;
    const char* prefix;
  };
  // Five prefixes across two tables. Each stores its font in the fields <prefix>Style,
  // <prefix>Color, <prefix>Size and <prefix>Name.
  const Place places[] = {{database.get(), "FontLabel"}, {database.get(), "FontData"}, {database.get(), "FontGrid"},
                          {settings.get(), "EnvFont"},   {settings.get(), "RepFont"}};
  // Style 2 | 8 is stored as 10. The colour (0x12, 0x34, 0x56) is stored as 0x563412, with red in
  // the low byte.
  const ScreenFont font = makeFont("DejaVu Serif", 14, 2 | 8, QColor(0x12, 0x34, 0x56));
  for (const Place& p : places) {
    SCOPED_TRACE(p.prefix);
    const std::string pre = p.prefix;
    p.row->edit();
    WriteStoredFont(*p.row, QString::fromUtf8(p.prefix), font);
    p.row->post();
    // The raw fields are checked after post, not just the round trip.
    EXPECT_EQ(p.row->fieldByName(pre + "Style").asInteger(), 10);
    EXPECT_EQ(p.row->fieldByName(pre + "Color").asInteger(), 0x563412);
    EXPECT_EQ(p.row->fieldByName(pre + "Size").asInteger(), 14);
    EXPECT_EQ(p.row->fieldByName(pre + "Name").asString(), "DejaVu Serif");
    ScreenFont back;
    ReadStoredFont(*p.row, QString::fromUtf8(p.prefix), back);
    EXPECT_EQ(shown(back), shown(font));

    // Stored rows as other programs left them.
    p.row->edit();
    p.row->fieldByName(pre + "Style").setAsInteger(6);
    p.row->fieldByName(pre + "Size").clear();
    p.row->fieldByName(pre + "Name").setAsString("");
    p.row->fieldByName(pre + "Color").clear();
    ReadStoredFont(*p.row, QString::fromUtf8(p.prefix), back);
    // Style 6 is applied as it stands. The blank colour reads as black.
    EXPECT_EQ(shown(back), "DejaVu Serif 14 style 6 #000000");  // blank size and name keep the holder's
    // Style 1 reads as no styles at all, because bit 0 is dropped.
    p.row->fieldByName(pre + "Style").setAsInteger(1);
    ReadStoredFont(*p.row, QString::fromUtf8(p.prefix), back);
    EXPECT_EQ(FontStyleToByte(FontStylesOf(back.font)), 0);
    // Cancel discards the unposted changes, so each table is left as it was last posted.
    p.row->cancel();
  }
}

TEST(StoredFonts, LoadScreenFontsOfALogicalDatabase) {
  dbe::Database& db = openDataFolder();
  auto database = openTable(db, "DATABASE.DB");
  ASSERT_TRUE(database->findKey({std::string("FITNESS")}));
  ScreenFonts fonts;
  // The grid font is set to something distinct, so the test can see that loading replaces it
  // rather than keeping it.
  fonts.grid = makeFont("DejaVu Sans Mono", 20, 16, Qt::red);
  LoadScreenFonts(*database, fonts);
  for (const ScreenFont* f : {&fonts.label, &fonts.data, &fonts.grid}) EXPECT_EQ(shown(*f), "Arial 9 style 0 #000000");

  // Each edited field changes only its own font. The edit is never posted, so LoadScreenFonts
  // reads the edited buffer.
  database->edit();
  database->fieldByName("FontLabelStyle").setAsInteger(4);
  database->fieldByName("FontLabelColor").setAsInteger(0x0000FF);
  database->fieldByName("FontDataSize").setAsInteger(12);
  database->fieldByName("FontGridName").setAsString("DejaVu Sans");
  LoadScreenFonts(*database, fonts);
  // Colour 0x0000FF has red in the low byte, so it shows as #ff0000. The label keeps Arial 9 from
  // its unchanged fields.
  EXPECT_EQ(shown(fonts.label), "Arial 9 style 4 #ff0000");
  EXPECT_EQ(shown(fonts.data), "Arial 12 style 0 #000000");
  EXPECT_EQ(shown(fonts.grid), "DejaVu Sans 9 style 0 #000000");
  database->cancel();
}

namespace {

// A window with a control of every family.
struct TestWindow {
  // The form is declared first. Each raw pointer below becomes a child of the form through a
  // layout, so the form owns and deletes them all.
  QDialog form;
  QLabel* label = new QLabel(QStringLiteral("Name"));
  QCheckBox* check = new QCheckBox(QStringLiteral("Marked"));
  QCheckBox* hiddenCheck = new QCheckBox(QStringLiteral("Later"));
  QRadioButton* radio = new QRadioButton(QStringLiteral("One"));
  QLineEdit* edit = new QLineEdit;
  QComboBox* combo = new QComboBox;
  QPlainTextEdit* memo = new QPlainTextEdit;
  QListWidget* list = new QListWidget;
  QSpinBox* spin = new QSpinBox;
  QPushButton* button = new QPushButton(QStringLiteral("OK"));
  QToolButton* speed = new QToolButton;
  QGroupBox* group = new QGroupBox(QStringLiteral("Group"));
  QLabel* labelInGroup = new QLabel(QStringLiteral("inside"));
  QTabWidget* tabs = new QTabWidget;
  QLineEdit* editOnPage2 = new QLineEdit;
  QTableWidget* grid = new QTableWidget(2, 2);
  QTableWidget* stringGrid = new QTableWidget(2, 2);
  QLabel* dataText = new QLabel(QStringLiteral("bound"));
  QWidget* hiddenPanel = new QWidget;
  QLineEdit* editInHiddenPanel = new QLineEdit;

  TestWindow() {
    // DejaVu Sans 10 is the design font. Any control that does not get a screen font must keep it.
    form.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    auto* layout = new QVBoxLayout(&form);
    for (QWidget* w : std::initializer_list<QWidget*>{label, check, hiddenCheck, radio, edit, combo, memo, list, spin,
                                                      button, speed, group, tabs, grid, stringGrid, dataText,
                                                      hiddenPanel})
      layout->addWidget(w);
    // An editable combo has its own line edit, which is checked on its own.
    combo->setEditable(true);
    (new QVBoxLayout(group))->addWidget(labelInGroup);
    tabs->addTab(new QLabel(QStringLiteral("page 1")), QStringLiteral("One"));
    auto* page2 = new QWidget;
    (new QVBoxLayout(page2))->addWidget(editOnPage2);
    tabs->addTab(page2, QStringLiteral("Two"));
    (new QVBoxLayout(hiddenPanel))->addWidget(editInHiddenPanel);
    // The panel is hidden before the fonts are applied. The edit inside it must still get the data
    // font.
    hiddenPanel->hide();
    // This check box is hidden when the fonts are applied and is shown only afterwards.
    hiddenCheck->hide();
    // The property overrides the class. This grid's header keeps the design button font, while the
    // plain grid's header gets the grid font.
    stringGrid->setProperty(kScreenFontProperty, "gridcells");
    // A QLabel marked "data" gets the data font and uses the Text role instead of the label font.
    dataText->setProperty(kScreenFontProperty, "data");
    // The tool tip is used by the ShowHint test.
    button->setToolTip(QStringLiteral("Closes"));
  }
};

ScreenFonts testFonts() {
  ScreenFonts f;
  // The three fonts differ in family, size, style and colour, so any swap between them fails a
  // comparison.
  f.label = makeFont("DejaVu Serif", 15, 4, QColor(200, 0, 0));
  f.data = makeFont("DejaVu Sans Mono", 13, 2, QColor(0, 0, 200));
  f.grid = makeFont("DejaVu Sans", 11, 8, QColor(0, 150, 0));
  return f;
}

}  // namespace

TEST(ApplyScreenFonts, ControlsGetTheirFontByClass) {
  TestWindow w;
  const ScreenFonts fonts = testFonts();
  // The design strings are taken from the form's palette before anything is applied.
  const std::string design = "DejaVu Sans 10 style 0 " + w.form.palette().color(QPalette::WindowText).name().toStdString();
  const std::string designButton =
      "DejaVu Sans 10 style 0 " + w.form.palette().color(QPalette::ButtonText).name().toStdString();
  // This is the overload taking a bool. The SETTINGS-row overload is tested below.
  ApplyScreenFonts(&w.form, fonts, true);
  const std::string label = shown(fonts.label), data = shown(fonts.data), grid = shown(fonts.grid);

  struct Case {
    const char* what;
    const QWidget* control;
    QPalette::ColorRole role;
    std::string expected;
  };
  // Text controls get the label font, editing controls and lists the data font, and grids the grid
  // font. Buttons, the group box itself, the tab bar and the form keep the design font.
  const Case cases[] = {
      {"label", w.label, QPalette::WindowText, label},
      {"check box", w.check, QPalette::WindowText, label},
      {"radio button", w.radio, QPalette::WindowText, label},
      {"label inside a group box", w.labelInGroup, QPalette::WindowText, label},
      {"edit", w.edit, QPalette::Text, data},
      {"combo box", w.combo, QPalette::Text, data},
      {"combo box's own edit", w.combo->lineEdit(), QPalette::Text, data},
      {"memo", w.memo, QPalette::Text, data},
      {"list box", w.list, QPalette::Text, data},
      {"spin box", w.spin, QPalette::Text, data},
      {"label named a data control", w.dataText, QPalette::Text, data},
      {"edit on a page not shown", w.editOnPage2, QPalette::Text, data},
      {"edit in a hidden panel", w.editInHiddenPanel, QPalette::Text, data},
      {"grid cells", w.grid, QPalette::Text, grid},
      {"grid title row", w.grid->horizontalHeader(), QPalette::ButtonText, grid},
      {"string grid cells", w.stringGrid, QPalette::Text, grid},
      {"string grid title row", w.stringGrid->horizontalHeader(), QPalette::ButtonText, designButton},
      {"button", w.button, QPalette::ButtonText, designButton},
      {"speed button", w.speed, QPalette::ButtonText, designButton},
      {"group box", w.group, QPalette::WindowText, design},
      {"tab bar", w.tabs->tabBar(), QPalette::WindowText, design},
      {"the window", &w.form, QPalette::WindowText, design},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.control, c.role), c.expected) << c.what;

  // A check box hidden when the window was prepared keeps its design font
  // when it is shown later.
  w.form.show();
  // processEvents lets the show events run before visibility and fonts are read.
  w.hiddenCheck->show();
  QApplication::processEvents();
  EXPECT_TRUE(w.hiddenCheck->isVisible());
  // Unlike the edit in the hidden panel, the check box hidden at apply time never gets the label
  // font, while the visible check box does.
  EXPECT_EQ(shown(w.hiddenCheck), design);
  EXPECT_EQ(shown(w.check), label);
}

TEST(ApplyScreenFonts, ShowHintsFollowTheSettings) {
  dbe::Database& db = openDataFolder();
  auto settings = openTable(db, "SETTINGS.DB");
  TestWindow w;
  w.form.show();
  QApplication::processEvents();
  // Counts the tool-tip requests that reach the button.
  struct Counter : QObject {
    int toolTips = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::ToolTip) ++toolTips;
      return false;
    }
  } counter;
  w.button->installEventFilter(&counter);
  // Sends a synthetic ToolTip help event at point (2, 2) of the button. It reports whether the
  // event reached the button's own filter.
  auto toolTipShown = [&] {
    const int before = counter.toolTips;
    QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), w.button->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(w.button, &e);
    return counter.toolTips > before;
  };
  ApplyScreenFonts(&w.form, testFonts(), *settings);  // ShowHint is T in the delivered row
  EXPECT_TRUE(FormShowHint(&w.form));
  EXPECT_TRUE(toolTipShown());

  settings->edit();
  // The edit is not posted, so ApplyScreenFonts reads the edited buffer. Cancel restores the row
  // afterwards.
  settings->fieldByName("ShowHint").setAsBoolean(false);
  ApplyScreenFonts(&w.form, testFonts(), *settings);
  EXPECT_FALSE(FormShowHint(&w.form));
  // With ShowHint false, the tool-tip event no longer reaches the button's filter.
  EXPECT_FALSE(toolTipShown());
  settings->cancel();
}

// Switching the logical database re-prepares the long-lived windows with the
// new database's fonts and the given hint setting.
TEST(ApplyScreenFonts, ReappliedToTheLongLivedWindows) {
  dbe::Database& db = openDataFolder();
  auto database = openTable(db, "DATABASE.DB");
  auto settings = openTable(db, "SETTINGS.DB");
  ASSERT_TRUE(database->findKey({std::string("LEADS")}));
  // The LEADS label and grid fonts are posted, so ReapplyScreenFonts reads them from the current
  // row.
  database->edit();
  WriteStoredFont(*database, QStringLiteral("FontLabel"), makeFont("DejaVu Serif", 16, 2, QColor(1, 2, 3)));
  WriteStoredFont(*database, QStringLiteral("FontGrid"), makeFont("DejaVu Sans Mono", 7, 0, Qt::black));
  database->post();

  TestWindow main, timer;
  ScreenFonts fonts;
  // The null entry between the two windows is passed over, and the window after it still gets the
  // fonts. The last argument makes FormShowHint false on both windows.
  ReapplyScreenFonts(*database, *settings, fonts, {&main.form, nullptr, &timer.form}, false);
  EXPECT_EQ(shown(fonts.label), "DejaVu Serif 16 style 2 #010203");
  for (TestWindow* w : {&main, &timer}) {
    EXPECT_EQ(shown(w->label), shown(fonts.label));
    EXPECT_EQ(shown(w->grid, QPalette::Text), shown(fonts.grid));
    // The data font was not rewritten, so the edit shows the LEADS row's delivered data font,
    // Arial 9, plain and black.
    EXPECT_EQ(shown(w->edit, QPalette::Text), "Arial 9 style 0 #000000");
    EXPECT_FALSE(FormShowHint(&w->form));
  }
}
