// The main window's controls and menus, built in code and placed in design
// pixels (see MainPlace.h). The logic behind them is in Main.cpp and
// Mainxtra.cpp.
#include "comms/Reference.h"
#include "contacts/Main.h"
#include "contacts/MainPlace.h"
#include "contacts/MainTexts.h"
#include "platform/ui/AccessKeys.h"
#include "platform/ui/Refusal.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/DbGrid.h"
#include "platform/ui/data/DbNavigator.h"
#include "platform/ui/data/FieldLink.h"
#include "schedule/PickerControls.h"
#include "platform/ui/data/IncrementalSearch.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

using mainplace::place;
using ui::data::DataSource;
using ui::data::DbEdit;

namespace {

// Converts the literal as UTF-8, so captions and hints from the text tables show correctly even
// when they hold characters beyond ASCII. Object and field names go through QLatin1String instead.
QString tr8(const char* text) { return QString::fromUtf8(text); }

// Design geometry of the window's bands (client area 639 x 538).
constexpr int kWidth = mainplace::kDesignWidth;
constexpr int kButtonsHeight = 35;   // pnlButtons, one pixel higher than a bank
constexpr int kBankHeight = 34;
constexpr int kBioHeight = 153;
constexpr int kBottomHeight = 55;
// The notebook starts just below the buttons band and the contact header: 35 + 153 = 188 design
// pixels from the top.
constexpr int kNotebookTop = kButtonsHeight + kBioHeight;
// The notebook takes whatever height the header bands and the bottom panel leave. For example,
// with a 538-pixel design height this is 538 - 188 - 55 = 295.
constexpr int kNotebookHeight = mainplace::kDesignHeight - kNotebookTop - kBottomHeight;
constexpr int kRow = 24;             // pitch of the header rows
// Used as the height of every single-line edit and caption. With the 24-pixel row pitch, this
// leaves three pixels between header rows.
constexpr int kEditHeight = 21;

// Makes a named child frame. The shape and shadow are combined into one frame style. The default
// raised styled panel is used for the function-key banks and the framed bands, and NoFrame is used
// for the outer containers.
QFrame* panel(QWidget* parent, const char* name, QFrame::Shape shape = QFrame::StyledPanel,
              QFrame::Shadow shadow = QFrame::Raised) {
  auto* f = new QFrame(parent);
  f->setObjectName(QLatin1String(name));
  f->setFrameStyle(shape | shadow);
  return f;
}

// A status panel: sunken text, centred.
QLabel* statusPanel(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(QLatin1String(name));
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

// Places a label at design coordinates with the edit height, so it lines up with the edit in the
// same row. The default right alignment puts the text against the field that follows it.
QLabel* caption(QWidget* parent, const QString& text, int x, int y, int width,
                Qt::Alignment align = Qt::AlignRight | Qt::AlignVCenter) {
  auto* l = new QLabel(text, parent);
  l->setAlignment(align);
  place(l, x, y, width, kEditHeight);
  return l;
}

// Makes a data-aware edit bound to one field of the given source and places it at the edit height.
// This overload takes the object name as a QString because many names are built with numbered().
DbEdit* dataEdit(QWidget* parent, DataSource* ds, const char* field, const QString& objectName, int x, int y,
                 int width) {
  auto* e = new DbEdit(parent);
  e->setObjectName(objectName);
  e->setDataSource(ds);
  e->setDataField(QLatin1String(field));
  place(e, x, y, width, kEditHeight);
  return e;
}

// Overload for literal object names; it forwards to the QString form.
DbEdit* dataEdit(QWidget* parent, DataSource* ds, const char* field, const char* objectName, int x, int y, int width) {
  return dataEdit(parent, ds, field, QLatin1String(objectName), x, y, width);
}

// Appends the number to the prefix. For example, ("SpeedButton", 3) gives "SpeedButton3" and ("Fax
// ", 2) gives "Fax 2".
QString numbered(const char* prefix, int n) { return QLatin1String(prefix) + QString::number(n); }

// The application's style with less room beside each tab's caption.
class NarrowTabStyle : public QProxyStyle {
 public:
  // With no base style given, the proxy wraps the application's style. QWidget::setStyle does not
  // take ownership, so parenting the style to the owner ties its lifetime to that widget.
  explicit NarrowTabStyle(QObject* owner) : QProxyStyle() { setParent(owner); }
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // Only the horizontal padding inside each tab is overridden, to 12 pixels. Every other metric
    // comes from the wrapped style.
    if (metric == PM_TabBarTabHSpace) return 12;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

}  // namespace

// Builds the menu bar top to bottom. Actions that other code needs are kept in members, some
// actions get only an object name, and the rest keep just their text and shortcut. Reference
// lookups are the only items wired to a command here.
void TfrmMain::buildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu"));
  // Every item takes its command in connectHandlers().
  auto item = [&](QMenu* menu, const char* text, QKeySequence keys = {}, const char* name = nullptr) {
    QAction* a = menu->addAction(tr8(text));
    // An empty key sequence (the default) leaves the action without a shortcut. A null name leaves
    // the object name unset.
    if (!keys.isEmpty()) a->setShortcut(keys);
    if (name) a->setObjectName(QLatin1String(name));
    return a;
  };

  FileMenu = bar->addMenu(QStringLiteral("&File"));
  FileMenu->setObjectName(QStringLiteral("FileMenu"));
  OpenDB = item(FileMenu, "&Open Database", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O), "OpenDB");
  NewDB = item(FileMenu, "&New Database", {}, "NewDB");
  DelDB = item(FileMenu, "&Delete Database", {}, "DelDB");
  FileMenu->addSeparator();
  Import1 = item(FileMenu, "&Import", {}, "Import1");
  Export1 = item(FileMenu, "&Export", {}, "Export1");
  FileMenu->addSeparator();
  Resetbackupwarningoptions1 = item(FileMenu, "Reset backup warning options", {}, "Resetbackupwarningoptions1");
  FileMenu->addSeparator();
  ExitItem = item(FileMenu, "E&xit", QKeySequence(Qt::ALT | Qt::Key_X), "ExitItem");

  Edit1 = bar->addMenu(QStringLiteral("&Edit"));
  Undo1 = item(Edit1, "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), "Undo1");
  Cut1 = item(Edit1, "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), "Cut1");
  Copy1 = item(Edit1, "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), "Copy1");
  Paste1 = item(Edit1, "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), "Paste1");
  Edit1->addSeparator();
  Addnewcontact1 = item(Edit1, "&Add new contact", QKeySequence(Qt::CTRL | Qt::Key_Insert), "Addnewcontact1");
  Deletecontact1 = item(Edit1, "&Delete contact", QKeySequence(Qt::CTRL | Qt::Key_Delete), "Deletecontact1");
  Edit1->addSeparator();
  Markallcontacts1 = item(Edit1, "&Mark all contacts", {}, "Markallcontacts1");
  Unmarkallcontacts1 = item(Edit1, "U&nmark all contacts", {}, "Unmarkallcontacts1");

  Activities1 = bar->addMenu(QStringLiteral("A&ctivities"));
  // The Activities items are neither stored nor named; each carries only its text and shortcut.
  item(Activities1, "&Schedule an event", QKeySequence(Qt::SHIFT | Qt::Key_F5));
  item(Activities1, "&Place a call", QKeySequence(Qt::SHIFT | Qt::Key_F3));
  item(Activities1, "&Answer call", QKeySequence(Qt::ALT | Qt::Key_F3));
  item(Activities1, "Log &completed event", QKeySequence(Qt::ALT | Qt::Key_F9));
  item(Activities1, "&Write a letter", QKeySequence(Qt::SHIFT | Qt::Key_F6));
  item(Activities1, "Send an &email message", QKeySequence(Qt::ALT | Qt::Key_F10));
  item(Activities1, "&Take a note", QKeySequence(Qt::SHIFT | Qt::Key_F7));
  item(Activities1, "Print an en&velope", QKeySequence(Qt::ALT | Qt::Key_F5));
  item(Activities1, "Print pr&ofile report", QKeySequence(Qt::ALT | Qt::Key_P));
  Activities1->addSeparator();
  item(Activities1, "&Mail merge", QKeySequence(Qt::ALT | Qt::Key_F6));
  item(Activities1, "&Labels", QKeySequence(Qt::ALT | Qt::Key_F4));
  item(Activities1, "&Reports", QKeySequence(Qt::ALT | Qt::Key_F1));
  Activities1->addSeparator();
  item(Activities1, "Compute &distances");
  item(Activities1, "Access &favorite web site");

  Query1 = bar->addMenu(QStringLiteral("&Query"));
  item(Query1, "&Search", QKeySequence(Qt::SHIFT | Qt::Key_F8));
  item(Query1, "Date Search");
  Goto1 = Query1->addMenu(QStringLiteral("&Goto"));
  NextRecord1 = item(Goto1, "N&ext Record", QKeySequence(Qt::Key_PageDown), "NextRecord1");
  PreviousRecord1 = item(Goto1, "&Previous Record", QKeySequence(Qt::Key_PageUp), "PreviousRecord1");
  Goto1->addSeparator();
  F1 = item(Goto1, "&First Record", QKeySequence(Qt::CTRL | Qt::Key_PageUp), "F1");
  L1 = item(Goto1, "&Last Record", QKeySequence(Qt::CTRL | Qt::Key_PageDown), "L1");
  Goto1->addSeparator();
  Nexttab1 = item(Goto1, "Next tab", QKeySequence(Qt::CTRL | Qt::Key_N), "Nexttab1");
  Previoustab1 = item(Goto1, "Previous tab", QKeySequence(Qt::CTRL | Qt::Key_P), "Previoustab1");
  Goto1->addSeparator();
  // The "last contact" jumps, each with the DATABASE.DB field it follows.
  const struct {
    const char* text;
    const char* field;
    const char* hint;
  } lastItems[] = {{"Last contact &added", "LastAdded", nullptr},
                   {"Last contact &called", "LastCalled", "Phone call placed to contact"},
                   {"Last contact c&hanged", "LastChanged", nullptr},
                   {"Last contact &marked", "LastMarked", nullptr},
                   {"Last contact &note", "LastNote", "A note was entered for this contact"},
                   {"Last contact &written to", "LastLetter", "A letter was generated using F6 Quick Letter"}};
  // Each "last contact" action records in its "lastField" property the field it follows, for
  // example "LastCalled". Only three entries have a hint, so the tooltip is set only where the
  // hint is non-null.
  for (const auto& li : lastItems) {
    QAction* a = Goto1->addAction(tr8(li.text));
    if (li.hint) a->setToolTip(tr8(li.hint));
    a->setProperty("lastField", QLatin1String(li.field));
  }
  S1 = item(Query1, "S&ort by", QKeySequence(Qt::SHIFT | Qt::Key_F10), "S1");
  Query1->addSeparator();
  Reference1 = Query1->addMenu(QStringLiteral("Reference"));
  // Unlike the other items, the three reference lookups connect right here, each handing this
  // window by reference to its viewer.
  connect(Reference1->addAction(tr8("Area Code Lookup")), &QAction::triggered, this, [this] { ShowAreaCodes(*this); });
  connect(Reference1->addAction(tr8("International Timezones and Dialing Codes")), &QAction::triggered, this,
          [this] { ShowTimeZones(*this); });
  connect(Reference1->addAction(tr8("Internet Suffixes")), &QAction::triggered, this,
          [this] { ShowInternetSuffixes(*this); });

  View1 = bar->addMenu(QStringLiteral("&View"));
  item(View1, "&Calendar", QKeySequence(Qt::SHIFT | Qt::Key_F2));
  item(View1, "Contact &List", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L));
  item(View1, "&Event list");
  item(View1, "&Planning grid", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G));
  item(View1, "C&ontact profile", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
  item(View1, "Cate&gory chart");
  item(View1, "&Date chart");
  item(View1, "Event c&hart");
  Alarms1 = item(View1, "&Alarms", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A), "Alarms1");
  Tabs1 = View1->addMenu(QStringLiteral("&Tabs"));
  // Names run in page order, so the action at index i opens page i. Its data, set below, holds
  // that same index.
  const char* tabNames[kPageCount] = {"Category1", "Phone1",     "Email1",     "Description1", "Addresses1",
                                      "menUserPg1", "menUserPg2", "menUserPg3", "Totals1",      "Events1"};
  for (int i = 0; i < kPageCount; ++i) {
    QAction* a = Tabs1->addAction(tr8(maintext::kPageCaptions[i]));
    a->setObjectName(QLatin1String(tabNames[i]));
    a->setCheckable(true);
    a->setData(i);   // the page it opens
    tabItems[i] = a;
  }
  // These aliases point into tabItems through the page constants, so the same three actions are
  // reachable both ways.
  menUserPg1 = tabItems[pgUser1];
  menUserPg2 = tabItems[pgUser2];
  menUserPg3 = tabItems[pgUser3];
  item(View1, "&US map", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_U));
  View1->addSeparator();
  // Added directly rather than through item(), so these toggles get no object name or shortcut.
  // Both start checked.
  Visiblebuttons1 = View1->addAction(QStringLiteral("Visible buttons"));
  Visiblebuttons1->setCheckable(true);
  Visiblebuttons1->setChecked(true);
  VisibleEventStatus1 = View1->addAction(QStringLiteral("Visible Event Status"));
  VisibleEventStatus1->setCheckable(true);
  VisibleEventStatus1->setChecked(true);

  Setup1 = bar->addMenu(QStringLiteral("Set&up"));
  // The Setup items are added without names or members, in two groups split by a separator.
  for (const char* text : {"&Categories", "&Data entry defaults", "D&ate fields definition", "&Form letter locations",
                           "&Numeric fields definition", "&Screen appearance", "&User fields definition",
                           "User &tabs"})
    item(Setup1, text);
  Setup1->addSeparator();
  for (const char* text : {"Address f&ormats", "A&larm settings", "&Indexes", "Int&ernational", "&Phone Dialer",
                           "&Word Processor"})
    item(Setup1, text);

  Help1 = bar->addMenu(QStringLiteral("&Help"));
  // About is kept in a member and added directly, so it gets no shortcut.
  About1 = Help1->addAction(QStringLiteral("&About"));
  item(Help1, "&Coaches");
  item(Help1, "&Introduction");
  item(Help1, "T&echnical Support");
  Help1->addSeparator();
  // These two Help items get object names though no member holds them, so they can be found by
  // name.
  item(Help1, "Ombrex Home Page", {}, "menHomePage");
  item(Help1, "&Version Check");
  item(Help1, "Recommend Ombrex to a friend", {}, "RecommendOmbrextoafriend1");
}

// Builds the client area in band order: the function-key banks, the contact header, two off-screen
// memos, the ten notebook pages, and the bottom panel. Finally, access-key clashes are handed to
// the menus once every captioned button exists. Every control is placed in design pixels through
// place(), and the fields bind to dsContact, dsSettings or dsEvent2.
void TfrmMain::buildWindow() {
  // The window's own font, which buttons, panels and tabs keep; captions,
  // edits and grids take the logical database's screen fonts.
  QFont design(QStringLiteral("Arial"), 9);
  setFont(design);
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  setCentralWidget(client);

  // ---- function-key banks ----
  pnlButtons = panel(client, "pnlButtons", QFrame::NoFrame);
  place(pnlButtons, 0, 0, kWidth, kButtonsHeight);
  pnlBut1 = panel(pnlButtons, "pnlBut1");
  pnlBut2 = panel(pnlButtons, "pnlBut2");
  // Both banks are placed over the same rectangle inside pnlButtons, one on top of the other.
  place(pnlBut1, 0, 0, kWidth, kBankHeight);
  place(pnlBut2, 0, 0, kWidth, kBankHeight);
  // The speed buttons use a copy of the window font at 8 points.
  QFont small = font();
  small.setPointSize(8);
  // Buttons 1 to 12 go in the first bank and 13 to 24 in the second, at x = 2 + ((n - 1) % 12) *
  // 53. For example, n = 13 gives 2 and n = 24 gives 585, which ends at 637. Each button is 52
  // wide and 32 high.
  for (int n = 1; n <= 24; ++n) {
    QFrame* bank = n <= 12 ? pnlBut1 : pnlBut2;
    auto* b = new QToolButton(bank);
    b->setObjectName(numbered("SpeedButton", n));
    b->setText(tr8(maintext::kSpeedButtons[n - 1].caption));
    b->setToolTip(tr8(maintext::kSpeedButtons[n - 1].hint));
    b->setFont(small);
    b->setAutoRaise(false);
    // NoFocus keeps a click from pulling keyboard focus away from the edit the user is in.
    b->setFocusPolicy(Qt::NoFocus);
    place(b, 2 + ((n - 1) % 12) * 53, 1, 52, kBankHeight - 2);
    speedButtons_[n - 1] = b;
  }

  // ---- contact header ----
  pnlBio = panel(client, "pnlBio");
  place(pnlBio, 0, kButtonsHeight, kWidth, kBioHeight);
  // Header row r sits at 4 + 24r. Row 5 is at 124 and ends at 145, inside the 153-pixel band.
  auto row = [](int r) { return 4 + r * kRow; };
  // Design x positions: the left captions are 62 wide from 2 and their edits start at 66; the
  // right captions are 74 wide from 322 and their edits start at 398. captionColumn below may move
  // these.
  constexpr int lx = 2, lw = 62, ex = 66;          // left half: captions, edits
  constexpr int rlx = 322, rlw = 74, rex = 398;    // right half
  QList<QLabel*> leftCaptions, rightCaptions;
  // Each lambda records its caption in its half's list, so captionColumn can size that half's
  // column.
  auto left = [&](const char* text, int r) {
    QLabel* l = caption(pnlBio, tr8(text), lx, row(r), lw);
    leftCaptions << l;
    return l;
  };
  auto right = [&](const char* text, int r) {
    QLabel* l = caption(pnlBio, tr8(text), rlx, row(r), rlw);
    rightCaptions << l;
    return l;
  };
  left("Company:", 0);
  edCompany = dataEdit(pnlBio, dsContact, "Company", "edCompany", ex, row(0), 252);
  left("Name:", 1);
  edSalut = dataEdit(pnlBio, dsContact, "Salut", "edSalut", ex, row(1), 40);
  // The name row packs four edits with two-pixel gaps: salutation 66–106, first name 108–192, last
  // name 194–284, honour 286–318. The row ends at 318, the same right edge as the 252-wide single
  // edits.
  edFirst = dataEdit(pnlBio, dsContact, "FirstName", "edFirst", ex + 42, row(1), 84);
  edLast = dataEdit(pnlBio, dsContact, "LastName", "edLast", ex + 128, row(1), 90);
  edHonor = dataEdit(pnlBio, dsContact, "Honor", "edHonor", ex + 220, row(1), 32);
  left("Title:", 2);
  edTitle = dataEdit(pnlBio, dsContact, "Title", "edTitle", ex, row(2), 252);
  left("Address:", 3);
  edAddr1 = dataEdit(pnlBio, dsContact, "Addr1", "edAddr1", ex, row(3), 252);
  edAddr2 = dataEdit(pnlBio, dsContact, "Addr2", "edAddr2", ex, row(4), 252);
  lblCityState = left("City/State:", 5);
  // This caption gets an object name, unlike most header captions, so it can be found by name. The
  // same applies to lblZipCntry and lblAssistant.
  lblCityState->setObjectName(QStringLiteral("lblCityState"));
  edCity = dataEdit(pnlBio, dsContact, "City", "edCity", ex, row(5), 170);
  edState = dataEdit(pnlBio, dsContact, "State", "edState", ex + 172, row(5), 80);

  right("Dear:", 0);
  edDear = dataEdit(pnlBio, dsContact, "Dear", "edDear", rex, row(0), 110);
  right("Phone:", 1);
  edPh1 = dataEdit(pnlBio, dsContact, "Phone1", "edPh1", rex, row(1), 236);
  // Tag 1 is the same tag the first number on the Phone page carries; both edits are bound to the
  // Phone1 field.
  edPh1->setProperty("Tag", 1);
  right("Fax:", 2);
  edFax = dataEdit(pnlBio, dsContact, "Fax1", "edFax", rex, row(2), 236);
  lblZipCntry = right("Zip/Country:", 3);
  lblZipCntry->setObjectName(QStringLiteral("lblZipCntry"));
  edZip = dataEdit(pnlBio, dsContact, "Zip", "edZip", rex, row(3), 90);
  edCountry = dataEdit(pnlBio, dsContact, "Country", "edCountry", rex + 92, row(3), 144);
  lblAssistant = right("Assistant:", 4);
  lblAssistant->setObjectName(QStringLiteral("lblAssistant"));
  edAssis = dataEdit(pnlBio, dsContact, "Assistant", "edAssis", rex, row(4), 236);
  right("Category:", 5);
  // Unlike the other header edits, the category edit has no data source or field, and its text is
  // limited to 32 characters. Focus colouring is applied to it by hand.
  edCategory = new QLineEdit(pnlBio);
  edCategory->setObjectName(QStringLiteral("edCategory"));
  edCategory->setMaxLength(32);
  place(edCategory, rex, row(5), 236, kEditHeight);
  ui::data::applyFocusColours(edCategory);
  // The captions show their words whole under every country's labels
  // ("Postcode/Country:", "City/Province:") and every screen font: each half's
  // column widens to its widest caption, its fields moving over.
  mainplace::captionColumn(leftCaptions, {edCompany, edSalut, edFirst, edLast, edHonor, edTitle, edAddr1, edAddr2,
                                          edCity, edState});
  // The right half's list includes edCategory, so the unbound edit moves with its caption like the
  // data edits do.
  mainplace::captionColumn(rightCaptions, {edDear, edPh1, edFax, edZip, edCountry, edAssis, edCategory});

  pnlEventStatus = panel(pnlBio, "pnlEventStatus", QFrame::Panel, QFrame::Sunken);
  // The status panel sits at the right of header row 0, from 512 to 634, after the 110-wide Dear
  // edit, which ends at 508.
  place(pnlEventStatus, 512, row(0), 122, kEditHeight);
  // Holds pointers to the six label members, so the loop can create each label and store it in its
  // member. The six 18-pixel images sit 20 apart: the last spans 103–121, inside the 122-wide
  // panel.
  QLabel** images[] = {&imMark, &imNote, &imCall, &imMeet, &imLett, &imTodo};
  const char* imageNames[] = {"imMark", "imNote", "imCall", "imMeet", "imLett", "imTodo"};
  for (int i = 0; i < 6; ++i) {
    auto* im = new QLabel(pnlEventStatus);
    im->setObjectName(QLatin1String(imageNames[i]));
    im->setAlignment(Qt::AlignCenter);
    place(im, 3 + i * 20, 2, 18, 17);
    *images[i] = im;
  }

  // Off screen: the template memo of the address rendering and the scratch memo.
  dbmSource = new ui::data::DbMemo(client);
  dbmSource->setObjectName(QStringLiteral("dbmSource"));
  dbmSource->setDataSource(dsSettings);
  // At 3000,3000 the memo lies outside the visible client area but stays a live widget bound to
  // the settings source.
  dbmSource->setGeometry(3000, 3000, 100, 40);
  Memo1 = new QPlainTextEdit(client);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(3000, 3000, 300, 40);
  // Lowered as well, so nothing on top of the window's stack holds it.
  Memo1->lower();

  // ---- notebook ----
  Notebook1 = new QTabWidget(client);
  Notebook1->setObjectName(QStringLiteral("Notebook1"));
  Notebook1->setDocumentMode(false);
  // No expanding and no eliding keep each tab as wide as its caption, so the text is never cut.
  Notebook1->tabBar()->setExpanding(false);
  Notebook1->tabBar()->setElideMode(Qt::ElideNone);
  // Ten tabs share one row: a slightly smaller face keeps them in view at
  // the design width (the bar scrolls when long user-page captions still
  // do not fit).
  QFont tabs = design;
  tabs.setPointSize(8);
  Notebook1->tabBar()->setFont(tabs);
  // The tab bar gets the narrow-tab proxy; the tab bar owns the proxy, so both go away together.
  Notebook1->tabBar()->setStyle(new NarrowTabStyle(Notebook1->tabBar()));
  place(Notebook1, 0, kNotebookTop, kWidth, kNotebookHeight);
  // Anchored top and bottom, so the notebook takes any extra height when the window grows.
  mainplace::anchor(Notebook1, mainplace::Anchor::TopBottom);
  for (int i = 0; i < kPageCount; ++i) {
    // Pages are created without a parent; addTab reparents each into the tab widget.
    pages_[i] = new QWidget;
    pages_[i]->setObjectName(numbered("Page", i));
    Notebook1->addTab(pages_[i], tr8(maintext::kPageCaptions[i]));
  }

  // Category page: 32 boxes placed by the logical database's categories.
  for (int n = 1; n <= 32; ++n) {
    auto* box = new QCheckBox(pages_[pgCategory]);
    box->setObjectName(numbered("CheckBox", n));
    // Boxes 1–26 get the letters A–Z and boxes 27–32 the digits 0–5. For example, n = 27 gives
    // '0'. The Tag holds the zero-based box index. Every box starts hidden at one spot.
    const QChar code = n <= 26 ? QChar('A' + n - 1) : QChar('0' + n - 27);
    box->setText(QString(code));
    box->setProperty("Tag", n - 1);
    place(box, 6, 3, 128, 20);
    box->hide();
    CheckBox[n - 1] = box;
  }
  lblNoCategories = new QLabel(tr8(maintext::kNoCategories), pages_[pgCategory]);
  lblNoCategories->setObjectName(QStringLiteral("lblNoCategories"));
  place(lblNoCategories, 10, 10, 300, kEditHeight);
  lblNoCategories->hide();

  // Phone page: four numbers a column, then the fax line.
  QWidget* ph = pages_[pgPhone];
  // Two columns of phone numbers, at x = 6 and x = 324, each with its own header captions.
  for (int col = 0; col < 2; ++col) {
    const int x = 6 + col * 318;
    caption(ph, QStringLiteral("Description"), x, 2, 70, Qt::AlignLeft | Qt::AlignVCenter);
    caption(ph, QStringLiteral("Number"), x + 74, 2, 150, Qt::AlignLeft | Qt::AlignVCenter);
    caption(ph, QStringLiteral("Ext."), x + 228, 2, 70, Qt::AlignLeft | Qt::AlignVCenter);
    for (int r = 0; r < 4; ++r) {
      // Phone n = col * 4 + r + 1, so the left column holds phones 1–4 and the right holds 5–8, at
      // y = 24 + 26r.
      const int n = col * 4 + r + 1;
      const int y = 24 + r * 26;
      phDesc[n - 1] = dataEdit(ph, dsContact, qPrintable(numbered("PhDesc", n)), numbered("edPhDesc", n), x, y, 70);
      // qPrintable's buffer lasts only to the end of the full expression. dataEdit converts it to
      // the field name within the call. Objects are named "ph1Num" to "ph8Num", and each is tagged
      // with its phone number.
      phNum[n - 1] = dataEdit(ph, dsContact, qPrintable(numbered("Phone", n)), numbered("ph", n) + "Num", x + 74, y, 150);
      phNum[n - 1]->setProperty("Tag", n);
      phExt[n - 1] = dataEdit(ph, dsContact, qPrintable(numbered("PhExt", n)), numbered("edPhExt", n), x + 228, y, 70);
    }
    const int n = col + 1;
    // The fax line sits 8 pixels below the fourth row: 24 + 104 + 8 = 136. Fax 1 is bound to the
    // same Fax1 field as the header's fax edit.
    const int y = 24 + 4 * 26 + 8;
    caption(ph, numbered("Fax ", n) + ':', x, y, 70);
    faxNum[col] = dataEdit(ph, dsContact, qPrintable(numbered("Fax", n)), numbered("edFax", n), x + 74, y, 150);
    faxExt[col] = dataEdit(ph, dsContact, qPrintable(numbered("FaxExt", n)), numbered("edFaxExt", n), x + 228, y, 70);
  }

  // E-mail page.
  QWidget* em = pages_[pgEmail];
  caption(em, QStringLiteral("Kind"), 6, 2, 80, Qt::AlignLeft | Qt::AlignVCenter);
  caption(em, QStringLiteral("E-mail or web address"), 92, 2, 300, Qt::AlignLeft | Qt::AlignVCenter);
  // Three rows at y = 24, 54 and 84. Each pairs a kind, an address, and a Go button tagged 1–3.
  for (int i = 0; i < 3; ++i) {
    const int y = 24 + i * 30;
    emailExtEdit[i] = dataEdit(em, dsContact, qPrintable(numbered("EmailExt", i + 1)), numbered("edEmailExt", i + 1),
                               6, y, 80);
    emailEdit[i] = dataEdit(em, dsContact, qPrintable(numbered("Email", i + 1)), numbered("edEmail", i + 1), 92, y, 440);
    sbWWW[i] = new QToolButton(em);
    sbWWW[i]->setObjectName(numbered("sbWWW", i + 1));
    sbWWW[i]->setText(QStringLiteral("Go"));
    sbWWW[i]->setToolTip(QStringLiteral("Open this address"));
    sbWWW[i]->setProperty("Tag", i + 1);
    place(sbWWW[i], 536, y, 40, kEditHeight);
  }

  // Description page: the notes fill it.
  dbmMemo = new ui::data::DbMemo(pages_[pgDescription]);
  dbmMemo->setObjectName(QStringLiteral("dbmMemo"));
  dbmMemo->setDataSource(dsContact);
  dbmMemo->setDataField(QStringLiteral("Memo"));
  // The layout makes the memo fill the page, inside 4-pixel margins.
  auto* dl = new QVBoxLayout(pages_[pgDescription]);
  dl->setContentsMargins(4, 4, 4, 4);
  dl->addWidget(dbmMemo);

  // Address page.
  QWidget* ad = pages_[pgAddress];
  caption(ad, QStringLiteral("Main address"), 6, 2, 300, Qt::AlignLeft | Qt::AlignVCenter);
  caption(ad, QStringLiteral("Secondary address"), 324, 2, 300, Qt::AlignLeft | Qt::AlignVCenter);
  DBMemo1 = new ui::data::DbMemo(ad);
  DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
  DBMemo1->setDataSource(dsContact);
  DBMemo1->setDataField(QStringLiteral("MailAddr"));
  place(DBMemo1, 6, 24, 306, 176);
  DBMemo2 = new ui::data::DbMemo(ad);
  DBMemo2->setObjectName(QStringLiteral("DBMemo2"));
  DBMemo2->setDataSource(dsContact);
  DBMemo2->setDataField(QStringLiteral("SecondAddr"));
  place(DBMemo2, 324, 24, 306, 176);
  // The address memos stretch with the notebook's height, and their format buttons, anchored to
  // the bottom, move down with it.
  for (QWidget* memo : {DBMemo1, DBMemo2}) mainplace::anchor(memo, mainplace::Anchor::TopBottom);
  btUpdate1 = new QPushButton(QStringLiteral("Format main address"), ad);
  btUpdate1->setObjectName(QStringLiteral("btUpdate1"));
  btUpdate1->setProperty("Tag", 1);
  place(btUpdate1, 6, 206, 180, 25);
  btUpdate2 = new QPushButton(QStringLiteral("Format secondary address"), ad);
  btUpdate2->setObjectName(QStringLiteral("btUpdate2"));
  btUpdate2->setProperty("Tag", 2);
  place(btUpdate2, 324, 206, 200, 25);
  for (QWidget* b : {btUpdate1, btUpdate2}) mainplace::anchor(b, mainplace::Anchor::Bottom);

  // User pages: every user field's edit, placed by the logical database's slots.
  for (int i = 0; i < 30; ++i) {
    // Labels 0–9 go on the first user page, 10–19 on the second and 20–29 on the third. For
    // example, i = 15 lands on pgUser1 + 1. This relies on the three user pages having consecutive
    // indices.
    lblSlot[i] = new QLabel(pages_[pgUser1 + i / 10]);
    lblSlot[i]->setObjectName(numbered("lblSlot", i + 1));
    lblSlot[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblSlot[i]->hide();
  }
  // The first user page gets ten text fields, and the second gets ten dates, each with its age
  // text beside it. All start hidden at one spot.
  for (int i = 0; i < 10; ++i) {
    dbeUser[i] = dataEdit(pages_[pgUser1], dsContact, qPrintable(numbered("User", i + 1)), numbered("dbeUser", i + 1),
                          116, 8, 180);
    dbeUser[i]->hide();
    dbeDate[i] = new ui::data::DbDateEdit(pages_[pgUser2]);
    dbeDate[i]->setObjectName(numbered("dbeDate", i + 1));
    dbeDate[i]->setDataSource(dsContact);
    dbeDate[i]->setDataField(numbered("Date", i + 1));
    place(dbeDate[i], 116, 8, 110, kEditHeight);
    dbeDate[i]->hide();
    lblAge[i] = new ui::data::DbText(pages_[pgUser2]);
    lblAge[i]->setObjectName(numbered("lblAge", i + 1));
    lblAge[i]->setDataSource(dsContact);
    lblAge[i]->setDataField(numbered("Age", i + 1));
    place(lblAge[i], 236, 8, 60, kEditHeight);
    lblAge[i]->hide();
    // The age follows the date as it is typed, before the box is left.
    connect(dbeDate[i], &QLineEdit::textEdited, this, [this, i] { showAge(i); });
  }
  // And once taken, and while a new contact is typed (its row calculates no age).
  const auto showAges = [this] {
    for (int i = 0; i < 10; ++i) showAge(i);
  };
  // Ages are recomputed for all ten slots both when the data changes and when the source's state
  // changes.
  connect(dsContact, &DataSource::dataChanged, this, showAges);
  connect(dsContact, &DataSource::stateChanged, this, showAges);
  // The third user page gets five number fields and five money fields, also hidden at one spot.
  for (int i = 0; i < 5; ++i) {
    dbeNum[i] = dataEdit(pages_[pgUser3], dsContact, qPrintable(numbered("Num", i + 1)), numbered("dbeNum", i + 1),
                         116, 8, 110);
    dbeNum[i]->hide();
    dbeMoney[i] = dataEdit(pages_[pgUser3], dsContact, qPrintable(numbered("Money", i + 1)),
                           numbered("dbeMoney", i + 1), 116, 8, 110);
    dbeMoney[i]->hide();
  }

  // Summary page: counts by kind, the last activities and the row's stamps.
  QWidget* sm = pages_[pgSummary];
  // Four value columns start at 150, 210, 270 and 330. The last column is 290 wide and the rest
  // are 56 wide.
  const int colX[] = {150, 210, 270, 330};
  const char* heads[] = {"Total", "Done", "Due", "Date first pending"};
  for (int c = 0; c < 4; ++c)
    caption(sm, tr8(heads[c]), colX[c], 4, c == 3 ? 290 : 56, Qt::AlignLeft | Qt::AlignVCenter);
  const char* kinds[] = {"Calls:", "Meetings:", "To-dos:", "Letters:", "Notes:"};
  // Rows are calls, meetings, to-dos and letters; columns are total, done, due and first pending
  // date. The notes row fills only its total.
  QLabel** counts[4][4] = {{&lblCallTot, &lblCallDone, &lblCallNot, &lblCallSch},
                           {&lblMtgTot, &lblMtgDone, &lblMtgNot, &lblMtgSch},
                           {&lblTodoTot, &lblTodoDone, &lblTodoNot, &lblTodoSch},
                           {&lblLtrTot, &lblLtrDone, &lblLtrNot, &lblLtrSch}};
  for (int r = 0; r < 5; ++r) {
    const int y = 26 + r * 22;
    caption(sm, tr8(kinds[r]), 10, y, 130);
    // Row 4 (notes) gets a single label, in column 0, which becomes lblNoteTot.
    for (int c = 0; c < (r < 4 ? 4 : 1); ++c) {
      QLabel* l = caption(sm, QString(), colX[c], y, c == 3 ? 290 : 56, Qt::AlignLeft | Qt::AlignVCenter);
      if (r < 4)
        *counts[r][c] = l;
      else
        lblNoteTot = l;
    }
  }
  const char* lasts[] = {"Last call:", "Last attempt:", "Last meeting:", "Last letter:"};
  QLabel** lastLabels[] = {&lblLastCall, &lblLastAttempt, &lblLastMeet, &lblLastLetter};
  for (int i = 0; i < 4; ++i) {
    // The four "last" rows run down the left from y = 146 to 212.
    const int y = 146 + i * 22;
    caption(sm, tr8(lasts[i]), 10, y, 130);
    *lastLabels[i] = caption(sm, QString(), 150, y, 150, Qt::AlignLeft | Qt::AlignVCenter);
  }
  const char* stampCaps[] = {"Added:", "Changed:"};
  const char* stampFields[][2] = {{"DateAdded", "TimeAdded"}, {"DateChanged", "TimeChanged"}};
  for (int i = 0; i < 2; ++i) {
    // The Added and Changed stamps share the first two of those rows on the right. Each shows a
    // date at 416 and a time at 506.
    const int y = 146 + i * 22;
    caption(sm, tr8(stampCaps[i]), 330, y, 80);
    for (int k = 0; k < 2; ++k) {
      auto* t = new ui::data::DbText(sm);
      t->setDataSource(dsContact);
      t->setDataField(QLatin1String(stampFields[i][k]));
      place(t, 416 + k * 90, y, 88, kEditHeight);
    }
  }
  caption(sm, QStringLiteral("Letter no.:"), 330, 146 + 2 * 22, 80);
  // The letter number takes the third right-hand row at y = 190. Its spin button starts at 477,
  // one pixel past the edit's end.
  DBEdit1 = dataEdit(sm, dsContact, "LastLetterNo", "DBEdit1", 416, 146 + 2 * 22, 60);
  spinLetterNo = new SpinButton(sm);
  spinLetterNo->setObjectName(QStringLiteral("spinLetterNo"));
  place(spinLetterNo, 477, 146 + 2 * 22, 15, kEditHeight);

  // Events page: the event grid fills it.
  wwDBGrid1 = new ui::data::DbGrid(pages_[pgEvents]);
  wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
  wwDBGrid1->setDataSource(dsEvent2);
  // The grid is read-only and sends context-menu requests to code instead of a built-in menu.
  // PopupMenu1 starts empty, owned by the window.
  wwDBGrid1->setReadOnly(true);
  wwDBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* gl = new QVBoxLayout(pages_[pgEvents]);
  gl->setContentsMargins(2, 2, 2, 2);
  gl->addWidget(wwDBGrid1);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));

  // ---- bottom panel ----
  pnlBottom = panel(client, "pnlBottom", QFrame::NoFrame);
  // The bottom panel's two rows, 28 + 27, fill its 55 pixels, and it is anchored to follow the
  // window's bottom edge.
  place(pnlBottom, 0, mainplace::kDesignHeight - kBottomHeight, kWidth, kBottomHeight);
  mainplace::anchor(pnlBottom, mainplace::Anchor::Bottom);
  Panel2 = panel(pnlBottom, "Panel2");
  place(Panel2, 0, 0, kWidth, 28);
  auto button = [](QWidget* parent, const char* text, const char* name, int x, int width) {
    auto* b = new QPushButton(tr8(text), parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    place(b, x, 2, width, 24);
    return b;
  };
  // The buttons and the navigator sit two pixels apart: Find 2–50, Mark 52–110, Print 112–160,
  // navigator 162–266, Add 268–312, Del 314–358, Save 360–408, Cancel 410–466. After them comes
  // the search panel at 470.
  btSearch = button(Panel2, "F&ind", "btSearch", 2, 48);
  btMark = button(Panel2, "&Mark", "btMark", 52, 58);
  btPrintForm = button(Panel2, "&Print", "btPrintForm", 112, 48);
  Nav1 = new ui::data::DbNavigator(Panel2);
  Nav1->setObjectName(QStringLiteral("Nav1"));
  Nav1->setDataSource(dsContact);
  // Only the four move buttons are shown, so insert, delete, post and cancel come from the
  // window's own buttons.
  Nav1->setVisibleButtons({ui::data::DbNavigator::First, ui::data::DbNavigator::Prior, ui::data::DbNavigator::Next,
                           ui::data::DbNavigator::Last});
  Nav1->setHints({tr8(maintext::kNavHints[0]), tr8(maintext::kNavHints[1]), tr8(maintext::kNavHints[2]),
                  tr8(maintext::kNavHints[3])});
  place(Nav1, 162, 2, 104, 24);
  btAdd = button(Panel2, "&Add", "btAdd", 268, 44);
  btDelete = button(Panel2, "&Del", "btDelete", 314, 44);
  btSave = button(Panel2, "&Save", "btSave", 360, 48);
  btCancel = button(Panel2, "&Cancel", "btCancel", 410, 56);
  ui::setDropsEdits(btCancel);
  pnlSearch = panel(Panel2, "pnlSearch", QFrame::Panel, QFrame::Sunken);
  // Auto-fill makes the sunken panel paint its own background behind the search box.
  pnlSearch->setAutoFillBackground(true);
  place(pnlSearch, 470, 2, 166, 24);
  incSearch = new ui::data::IncrementalSearch(pnlSearch);
  incSearch->setObjectName(QStringLiteral("incSearch"));
  incSearch->setDataSource(dsContact);
  place(incSearch, 3, 2, 160, 20);

  Panel3 = panel(pnlBottom, "Panel3");
  place(Panel3, 0, 28, kWidth, 27);
  pnlDate = statusPanel(Panel3, "pnlDate");
  place(pnlDate, 2, 2, 88, 23);
  pnlDB = statusPanel(Panel3, "pnlDB");
  // The database and index panels, and the filter label below, show a pointing-hand cursor; the
  // date and clock panels do not.
  pnlDB->setCursor(Qt::PointingHandCursor);
  place(pnlDB, 92, 2, 100, 23);
  pnlIndex = statusPanel(Panel3, "pnlIndex");
  pnlIndex->setCursor(Qt::PointingHandCursor);
  place(pnlIndex, 194, 2, 120, 23);
  pnlClock = statusPanel(Panel3, "pnlClock");
  place(pnlClock, 316, 2, 80, 23);
  btClose = new QPushButton(QStringLiteral("E&xit"), Panel3);
  btClose->setObjectName(QStringLiteral("btClose"));
  btClose->setAutoDefault(false);
  place(btClose, 398, 2, 60, 23);
  pnlBackFilter = panel(Panel3, "pnlBackFilter", QFrame::Panel, QFrame::Sunken);
  pnlBackFilter->setAutoFillBackground(true);
  place(pnlBackFilter, 460, 2, 176, 23);
  // The filter label sits inside its sunken backing with a two-pixel inset: 2 + 172 leaves 2 of
  // the 176 width on the right.
  pnlFilter = new QLabel(pnlBackFilter);
  pnlFilter->setObjectName(QStringLiteral("pnlFilter"));
  pnlFilter->setAlignment(Qt::AlignCenter);
  pnlFilter->setCursor(Qt::PointingHandCursor);
  place(pnlFilter, 2, 1, 172, 21);

  // Alt+C is Activities', Alt+X File > Exit's, Alt+P "Print profile report"'s.
  ui::yieldAccessKeysToMenus(*this);
}
