/*
 * Runs the Reports window. It lists the *.rpt definitions of the OMBRX alias folder and keeps the
 * chosen font, detail level, destination and sort. On OK it loads the chosen definition into
 * rpform's shared report definition. A run then asks for filters (Tfrmfltpick1) and a title
 * (TfrmReportTitle), and builds a ReportEngine that draws onto a PageRecorder. For contact and
 * calendar definitions it walks the contacts inside TfrmStatReport, and the recorded pages then go
 * to the preview or the printer. The window's choices live in the settings file's Report section,
 * read on show and written once on close. The font lives in the settings table. ReportsAction puts
 * the contact cursor's index and position back afterwards.
 */
#include "letters/Report.h"

#include "core/Filterrec.h"
#include "core/ContactScreen.h"
#include "core/ScreenFonts.h"
#include "core/Common.h"
#include "core/Files.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "core/windows/Animate.h"
#include "letters/Fltevent.h"
#include "letters/Preview.h"
#include "letters/Rpengine.h"
#include "letters/Rpform.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/print/PrinterNumbers.h"
#include "platform/ui/print/ReportCanvas.h"
#include "platform/ui/print/ReportStatus.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString tr8(const char* text) { return QString::fromUtf8(text); }

constexpr const char* kSection = "Report";
constexpr int kHelpReports = 5165;
constexpr int kHelpPicker = 3615;
constexpr const char* kNoFiles = "There were no report files (*.rpt) found in the %1 folder.";

}  // namespace

namespace report {

// A report file's first line is its title and its second its type. The result is false when the
// file cannot be assigned or reset or has fewer than two lines, and the file is closed either way.
bool getDescription(const QString& path, QString& title, QString& type) {
  files::FileObject file(path, QString());
  const bool ok = file.Assign() && file.Reset() && file.ReadLn(title) && file.ReadLn(type);
  file.Close();
  return ok;
}

// Hidden and system files count too, and a file whose two description lines cannot be read is left
// out. The name is lowercased for display. Rows sort by title without regard to case, and
// stable_sort keeps equal titles in directory order.
QList<ReportFile> ListReportFiles(const QString& folder) {
  QList<ReportFile> out;
  QDir dir(folder);
  dir.setNameFilters({QStringLiteral("*.rpt")});   // without regard to case
  dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : dir.entryList()) {
    ReportFile f;
    f.path = dir.filePath(name);
    f.name = name.toLower();
    if (getDescription(f.path, f.title, f.type)) out << f;
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const ReportFile& a, const ReportFile& b) { return a.title.toUpper() < b.title.toUpper(); });
  return out;
}

// Searches from the row after `current`, wrapping round, for a title that starts with `letter` in
// either case. The current row itself never matches, and -1 means none. With titles A, B and Ba,
// starting from row 1 with 'b' gives row 2. Starting from row 2, row 0 fails and row 1 matches.
// Starting from -1 (no selection), the steps reach every row from 0 to n-1. An empty list gives
// -1.
int TypeAheadRow(const QList<ReportFile>& rows, int current, QChar letter) {
  const QChar upper = letter.toUpper();
  for (int step = 1; step <= rows.size(); ++step) {
    const int r = (current + step) % int(rows.size());
    if (r == current) break;
    if (!rows[r].title.isEmpty() && rows[r].title.at(0).toUpper() == upper) return r;
  }
  return -1;
}

}  // namespace report

// ---- the status window ------------------------------------------------------------------

namespace {

// The status dialog that runs a report's walk. runBody drives the contact or calendar walk over
// the engine and updates the status lines. For a printer run it sends the recorded pages out
// before it returns. cancelled and failed tell showreport how the run ended.
class TfrmStatReport : public ui::print::ReportStatusDialog {
 public:
  TfrmStatReport(rpform::ReportEngine& engine, ContactScreen& main, dbe::Cursor& events, bool calendar, bool composite,
                 const QString& title, QWidget* parent)
      : ReportStatusDialog(tr8("Printing Status"), 260, QStringLiteral("\n"), parent),
        engine_(engine), main_(main), events_(events), calendar_(calendar), composite_(composite) {
    setWindowTitle(tr8("Report status"));
    // The contact walk counts its contacts; the event walk tells only the page.
    pageFormat_ = calendar ? tr8("Printing page %1") : tr8("Printing Page %1");
    secondLine_ = calendar ? tr8("Printing report page") : tr8("Printing ") + title;
    Lblprogress = new QLabel(this);
    Lblprogress->setObjectName(QStringLiteral("Lblprogress"));
    // The record count goes in as the second widget of the base dialog's layout, when that layout
    // is a box layout.
    if (auto* box = qobject_cast<QBoxLayout*>(layout())) box->insertWidget(1, Lblprogress);
  }
  QLabel* Lblprogress;
  bool cancelled = false;
  bool failed = false;
  // Set for a run to the printer: the recorded pages go there before the
  // run says it completed.
  ui::print::PageRecorder* pages = nullptr;
  const ui::print::PrintChoice* printTo = nullptr;

 protected:
  bool runBody(QString&) override {
    dbe::Cursor& contacts = *main_.tblContact;
    filterstruct* filter = main_.currentFilter;
    rpform::ContactPasses passes;
    if (filter && filter->active) {
      filterrec::filterinit(*filter, contacts, this);
      passes = [filter](dbe::Cursor& c) { return filterrec::applyselection(*filter, dbe::RowView(c)); };
    }
    if (calendar_ && !composite_) {
      // Events of other logical databases find their contacts by key too.
      const std::string db = globals::CurrentDB.toStdString();
      // The earlier passes is captured by value, so the new test checks the DB field against the
      // current database first and the contact filter after it, when there is one. With CurrentDB
      // "Home", a contact of "Work" fails whatever the filter says.
      passes = [db, passes](dbe::Cursor& c) { return c.fieldByName("DB").asString() == db && (!passes || passes(c)); };
    }
    // max keeps the status at page 1 before the engine has counted a page.
    auto status = [this] { return pageFormat_.arg(std::max(1, engine_.pageNumber())) + QLatin1Char('\n') + secondLine_; };
    // The walk calls this with a count. The contact walk shows that count as records. keepGoing
    // then shows the status and says whether to go on, and a stop marks the run cancelled.
    auto goOn = [this, status](int n) {
      if (!calendar_) Lblprogress->setText(tr8("%1 records").arg(n));
      const bool go = keepGoing(status());
      if (!go) cancelled = true;
      return go;
    };
    bool done = false;
    try {
      engine_.begin();
      done = calendar_ ? rpform::calendarReport(engine_, contacts, events_, passes, goOn)
                       : rpform::contactReport(engine_, contacts, events_, passes, goOn);
      // The page the walk ended on, the totals' page included.
      Label1->setText(status());
      engine_.finish();
    } catch (...) {
      failed = true;
      engine_.finish();
      throw;
    }
    if (printTo && pages) {
      // The pages so far go out, a cancelled run's too; the run completes
      // only once the printer or file took every one of them.
      try {
        ui::print::PrintJob(*printTo).print(*pages);
      } catch (const ui::print::PrintError& e) {
        failed = true;
        ui::print::showPrintFailure(e, this);
        // A printer run that could not print ends as not done, with failed set for showreport.
        return false;
      }
    }
    return done;
  }

 private:
  rpform::ReportEngine& engine_;
  ContactScreen& main_;
  dbe::Cursor& events_;
  bool calendar_, composite_;
  QString pageFormat_, secondLine_;
};

}  // namespace

// A title box filled in with the definition's title; its OK button accepts.
TfrmReportTitle::TfrmReportTitle(const QString& title, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmReportTitle"));
  setWindowTitle(tr8("Report Title"));
  auto* label = new QLabel(tr8("Change the title of the report:"), this);
  Edit1 = new QLineEdit(title, this);
  btOK = new QPushButton(tr8("OK"), this);
  btOK->setDefault(true);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(label);
  outer->addWidget(Edit1);
  outer->addWidget(btOK, 0, Qt::AlignRight);
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
}

// ---- filter picker ----------------------------------------------------------------------

Tfrmfltpick1::Tfrmfltpick1(ContactScreen& main, bool hasContactFields, bool hasEventFields, const QString& eventKind,
                           QWidget* parent)
    : QDialog(parent), main_(main), kind_(eventKind.left(20)) {
  setObjectName(QStringLiteral("frmfltpick1"));
  setWindowTitle(tr8("Select Contact or Event Filter"));
  auto* label = new QLabel(
      tr8("Select a filter or filters for your report. If you do not wish to use a filter, just click OK."), this);
  label->setWordWrap(true);
  lblContactfilter = new QLabel(tr8("Contact filter not selected"), this);
  lblEventFilter = new QLabel(tr8("Event filter not selected"), this);
  btContactFilter = new QPushButton(tr8("&Contact Filter"), this);
  btContactFilter->setToolTip(tr8("Select a contact filter"));
  btEventFilter = new QPushButton(tr8("&Event Filter"), this);
  btEventFilter->setToolTip(tr8("Select an event filter"));
  cbALL = new QCheckBox(tr8("Composite report (using all databases)?"), this);
  btAll = new QPushButton(tr8("OK"), this);
  btAll->setToolTip(tr8("Print all contacts"));
  btAll->setDefault(true);
  BitBtn1 = new QPushButton(tr8("Cancel"), this);
  btHelp = new QPushButton(tr8("&Help"), this);
  // Each filter button works only when the definition has fields of that kind.
  btContactFilter->setEnabled(hasContactFields);
  btEventFilter->setEnabled(hasEventFields);
  auto* grid = new QGridLayout;
  grid->addWidget(btContactFilter, 0, 0);
  grid->addWidget(lblContactfilter, 0, 1);
  grid->addWidget(btEventFilter, 1, 0);
  grid->addWidget(lblEventFilter, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* b : {btAll, BitBtn1, btHelp}) buttons->addWidget(b);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(label);
  outer->addLayout(grid);
  outer->addWidget(cbALL);
  outer->addLayout(buttons);
  connect(btContactFilter, &QPushButton::clicked, this, &Tfrmfltpick1::btContactFilterClick);
  connect(btEventFilter, &QPushButton::clicked, this, &Tfrmfltpick1::btEventFilterClick);
  connect(btAll, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpPicker); });
}

// Only a show from exec, not one the window system sends, resets the event filter for kind_ and
// refreshes the contact filter label.
void Tfrmfltpick1::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (e->spontaneous()) return;
  fltevent::ResetEventFilter(kind_);
  showContactFilter();
  btAll->setFocus();
}

void Tfrmfltpick1::showContactFilter() {
  const filterstruct* f = main_.currentFilter;
  lblContactfilter->setText(f && f->active ? f->filterName : tr8("Contact filter not selected"));
}

void Tfrmfltpick1::btContactFilterClick() {
  // The contact filter is chosen through the main window's own filter action. The label then shows
  // the filter's name while it is active.
  main_.SpeedButton11Click();
  showContactFilter();
}

void Tfrmfltpick1::btEventFilterClick() {
  fltevent::TfrmFilterEvent dlg(this);
  ApplyScreenFonts(&dlg, main_.screenFonts, FormShowHint(this));
  dlg.exec();
  // The label reads the shared fltevent::eventFilter that the dialog set.
  lblEventFilter->setText(fltevent::eventFilter.active ? tr8("Event filter activated")
                                                       : tr8("Event filter not selected"));
}

// ---- the Reports window -----------------------------------------------------------------

TfrmReport::TfrmReport(ContactScreen& main, QWidget* parent) : QDialog(parent), main_(main) {
  setObjectName(QStringLiteral("frmReport"));
  setWindowTitle(tr8("Reports"));
  grid = new QTableWidget(0, 3, this);
  grid->setHorizontalHeaderLabels({tr8("Description"), tr8("Type"), tr8("Name")});
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setStretchLastSection(true);
  lblCount = new QLabel(this);
  anPrinter = new TAnimated(this);
  anPrinter->setObjectName(QStringLiteral("anPrinter"));
  anPrinter->setBitMap(PrinterStrip());
  anPrinter->setFrameCount(kPrinterFrames);
  anPrinter->setTransparentColor(Qt::white);
  anPrinter->setFixedSize(32, 32);
  anPrinter->setInterval(250);
  anPrinter->setLoop(true);

  auto* destination = new QGroupBox(tr8("Destination"), this);
  rbScreen = new QRadioButton(tr8("Screen (print preview)"), destination);
  rbPrinter = new QRadioButton(tr8("Printer"), destination);
  rbScreen->setChecked(true);
  CBdestination = new QComboBox(destination);
  // The combo's index is what showreport gets. Index 1 sends the run to the printer, and every
  // other index, file and clipboard included, ends in the preview.
  CBdestination->addItems({tr8("Print Preview"), tr8("To Printer"), tr8("To File"), tr8("To Clipboard")});
  auto* destLayout = new QVBoxLayout(destination);
  destLayout->addWidget(rbScreen);
  destLayout->addWidget(rbPrinter);
  destLayout->addWidget(CBdestination);

  auto* fontBox = new QGroupBox(tr8("Font"), this);
  LblFont = new QLabel(fontBox);
  btFont = new QPushButton(tr8("Font"), fontBox);
  auto* fontLayout = new QHBoxLayout(fontBox);
  fontLayout->addWidget(LblFont, 1);
  fontLayout->addWidget(btFont);

  auto* detail = new QGroupBox(tr8("Detail level"), this);
  cbName = new QCheckBox(tr8("First/Last name"), detail);
  cbCompany = new QCheckBox(tr8("Company name"), detail);
  cbAddress = new QCheckBox(tr8("Address lines"), detail);
  cbPhone = new QCheckBox(tr8("Phone numbers"), detail);
  cbPriority = new QComboBox(detail);
  cbPriority->addItems({tr8("Last/first primary field"), tr8("Company primary field")});
  auto* detailLayout = new QVBoxLayout(detail);
  for (QWidget* w : std::initializer_list<QWidget*>{cbName, cbCompany, cbAddress, cbPhone, cbPriority})
    detailLayout->addWidget(w);

  btSort = new QPushButton(tr8("Sort by:"), this);
  lblSort = new QLabel(this);
  btOk = new QPushButton(tr8("OK"), this);
  btOk->setDefault(true);
  btQuit = new QPushButton(tr8("Close"), this);
  btHelp = new QPushButton(tr8("Help"), this);
  btPrintSetup = new QPushButton(tr8("Setup"), this);
  btPrintSetup->setToolTip(tr8("Printer setup"));

  auto* side = new QVBoxLayout;
  side->addWidget(anPrinter, 0, Qt::AlignHCenter);
  side->addWidget(destination);
  side->addWidget(fontBox);
  side->addWidget(detail);
  auto* sortRow = new QHBoxLayout;
  sortRow->addWidget(btSort);
  sortRow->addWidget(lblSort, 1);
  side->addLayout(sortRow);
  side->addStretch();
  auto* left = new QVBoxLayout;
  left->addWidget(grid, 1);
  left->addWidget(lblCount);
  auto* top = new QHBoxLayout;
  top->addLayout(left, 1);
  top->addLayout(side);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* b : {btOk, btQuit, btHelp, btPrintSetup}) buttons->addWidget(b);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(top, 1);
  outer->addLayout(buttons);
  resize(760, 420);

  // The radio buttons set the combo to 0 or 1; a choice made in the combo does not move them.
  connect(rbScreen, &QRadioButton::toggled, this, [this](bool on) {
    if (on) CBdestination->setCurrentIndex(0);
  });
  connect(rbPrinter, &QRadioButton::toggled, this, [this](bool on) {
    if (on) CBdestination->setCurrentIndex(1);
  });
  connect(btFont, &QPushButton::clicked, this, &TfrmReport::btFontClick);
  for (QCheckBox* cb : {cbName, cbCompany, cbAddress, cbPhone})
    connect(cb, &QCheckBox::clicked, this, &TfrmReport::cbNameClick);
  // Only the new row is taken; it decides whether the sort controls show.
  connect(grid, &QTableWidget::currentCellChanged, this, [this](int row) { gridSelectCell(row); });
  connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { btOKClick(); });
  connect(btSort, &QPushButton::clicked, this, &TfrmReport::btSortClick);
  connect(btOk, &QPushButton::clicked, this, &TfrmReport::btOKClick);
  connect(btQuit, &QPushButton::clicked, this, [this] {
    rpform::FreeReportDefinition();
    close();
  });
  connect(btHelp, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpReports); });
  connect(btPrintSetup, &QPushButton::clicked, this, [this] {
    ui::print::PrintChoice choice;
    ui::print::choosePrint(this, choice);
  });

  // FormCreate.
  reportsReady = true;
  // The program's help file serves this window; FormClose puts the earlier one back.
  previousHelpFile_ = ui::HelpService::helpFile();
  ui::HelpService::setHelpFile(utility::ProgramHelpFile());
  dbe::Cursor* settings = main_.tblSettings.get();
  // The font is Arial 10 unless the settings table is open and holds a non-empty name or a size
  // above 0.
  reportFont = ui::print::reportFont(QStringLiteral("Arial"), 10);
  if (settings && settings->isOpen()) {
    const QString name = QString::fromStdString(settings->fieldByName("RepFontName").asString());
    if (!name.isEmpty()) reportFont.setFamily(name);
    const int size = int(settings->fieldByName("RepFontSize").asInteger());
    if (size > 0) reportFont.setPointSize(size);
    SetFontStyles(reportFont, ByteToFontStyle(int(settings->fieldByName("RepFontStyle").asInteger())));
    reportColor = QColor(QRgb(settings->fieldByName("RepFontColor").asInteger()));
  }
  LblFont->setText(reportFont.family());
  CBdestination->setCurrentIndex(0);
  // The definition is made before the grid is loaded. reportsReady, set true above, turns false
  // when either step fails, and ReportsAction then never shows the window.
  if (!rpform::AllocReportDefinition()) {
    reportsReady = false;
    utility::ShowErrorBox(tr8("Could not make report structure.  Cannot run reports."), this);
  } else if (!LoadIntoGrid()) {
    reportsReady = false;
  }
}

// FormClose runs only once: from closeEvent, or here when the dialog ends without one.
TfrmReport::~TfrmReport() {
  if (!closed_) FormClose();
}

// An empty alias or a folder with no *.rpt file is an error. ListReportFiles then drops files
// whose descriptions cannot be read, so the grid can still end empty, which btOKClick checks.
bool TfrmReport::LoadIntoGrid() {
  folder_ = common::AliasPath(QStringLiteral("OMBRX"));
  QDir dir(folder_);
  dir.setNameFilters({QStringLiteral("*.rpt")});
  dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
  if (folder_.isEmpty() || dir.entryList().isEmpty()) {
    utility::ShowErrorBox(tr8(kNoFiles).arg(folder_), this);
    return false;
  }
  files = report::ListReportFiles(folder_);
  grid->setRowCount(int(files.size()));
  for (int r = 0; r < files.size(); ++r) {
    grid->setItem(r, 0, new QTableWidgetItem(files[r].title));
    grid->setItem(r, 1, new QTableWidgetItem(files[r].type));
    grid->setItem(r, 2, new QTableWidgetItem(files[r].name));
  }
  return true;
}

void TfrmReport::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

// Runs on each show from exec. The settings file's Report section fills the controls, and the
// event table is opened for the walk.
void TfrmReport::FormShow() {
  const sys::WinIniFile ini(utility::SettingsFilePath());
  const QString s = QLatin1String(kSection);
  // The stored printer number goes to a name and back, so printerNumber is what printerNumberOf
  // gives for that name.
  printerNumber = ui::print::printerNumberOf(
      ui::print::printerNameOfNumber(ini.readInteger(s, QStringLiteral("Printer"), -1)));
  cbName->setChecked(ini.readBool(s, QStringLiteral("FirstLast"), true));
  cbCompany->setChecked(ini.readBool(s, QStringLiteral("Company"), true));
  cbAddress->setChecked(ini.readBool(s, QStringLiteral("Address"), false));
  cbPhone->setChecked(ini.readBool(s, QStringLiteral("Phone"), false));
  // Applies the at-least-one-detail rule to the stored boxes and copies them into the detail
  // fields.
  cbNameClick();
  const int priority = ini.readInteger(s, QStringLiteral("PriorityIndex"), 0);
  // Any stored index but 1 selects the first entry.
  cbPriority->setCurrentIndex(priority == 1 ? 1 : 0);
  // GridIndex is 1-based, and a value out of range falls back to the first row: 7 with 5 rows
  // selects row 0.
  int row = ini.readInteger(s, QStringLiteral("GridIndex"), 1);
  if (row < 1 || row > grid->rowCount()) row = 1;
  if (grid->rowCount() > 0) grid->setCurrentCell(row - 1, 0);
  anPrinter->setPlay(AnimationsEnabled());
  wwTblevent_ = dbe::Session::instance().database("OMBRX").table("EVENT.DB");
  wwTblevent_->open();
  // Each show starts with no event filter.
  fltevent::ResetEventFilter(QString());
  lblCount->setText(QString::number(grid->rowCount()));
  if (main_.tblContact) lblSort->setText(QString::fromStdString(main_.tblContact->indexName()));
}

void TfrmReport::closeEvent(QCloseEvent* e) {
  FormClose();
  QDialog::closeEvent(e);
}

// Writes the window's choices back. GridIndex is stored 1-based, so with no row selected
// (currentRow -1) it stores 0, which FormShow turns into the first row. A failing write is shown,
// and the animation still stops and the help file still comes back.
void TfrmReport::FormClose() {
  if (closed_) return;
  closed_ = true;
  try {
    sys::WinIniFile ini(utility::SettingsFilePath());
    const QString s = QLatin1String(kSection);
    ini.writeInteger(s, QStringLiteral("Printer"), printerNumber);
    ini.writeBool(s, QStringLiteral("FirstLast"), cbName->isChecked());
    ini.writeBool(s, QStringLiteral("Company"), cbCompany->isChecked());
    ini.writeBool(s, QStringLiteral("Address"), cbAddress->isChecked());
    ini.writeBool(s, QStringLiteral("Phone"), cbPhone->isChecked());
    ini.writeInteger(s, QStringLiteral("PriorityIndex"), cbPriority->currentIndex());
    ini.writeInteger(s, QStringLiteral("GridIndex"), grid->currentRow() + 1);
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  anPrinter->setPlay(false);
  // The main window's help comes back with its own help file.
  ui::HelpService::setHelpFile(previousHelpFile_);
}

// The engine gets only the font's family and size (showreport), hence the warning. The styles are
// still kept and are saved to RepFontStyle on OK.
void TfrmReport::btFontClick() {
  QFont font = reportFont;
  QColor color = reportColor;
  if (!ui::chooseFontAndColor(this, tr8("Font"), font, color)) return;
  reportFont = font;
  reportColor = color;
  LblFont->setText(font.family());
  if (font.bold() || font.italic() || font.underline() || font.strikeOut())
    utility::ShowWarningBox(tr8("The reports do not support font styles such as bold and italic.  The styles will be "
                                "ignored."),
                            this);
}

// At least one detail box stays checked: clearing the last checked box checks First/Last name
// again.
void TfrmReport::cbNameClick() {
  if (!cbName->isChecked() && !cbCompany->isChecked() && !cbAddress->isChecked() && !cbPhone->isChecked())
    cbName->setChecked(true);
  detailName = cbName->isChecked();
  detailCompany = cbCompany->isChecked();
  detailPhone = cbPhone->isChecked();
  detailAddress = cbAddress->isChecked();
}

// Sorts through the main window's own sort action and then shows the contact table's new index
// name.
void TfrmReport::btSortClick() {
  main_.S1Click();
  if (main_.tblContact) lblSort->setText(QString::fromStdString(main_.tblContact->indexName()));
}

// Calendar reports hide the sort controls, because their walk runs the contacts with no index
// (showreport).
void TfrmReport::gridSelectCell(int row) {
  const bool calendar = row >= 0 && row < files.size() && files[row].type == QLatin1String("Calendar");
  btSort->setVisible(!calendar);
  lblSort->setVisible(!calendar);
}

// A letter from A to Z jumps to the next report whose title starts with it, and the key is
// consumed even when no title does. Other keys go to QDialog.
void TfrmReport::keyPressEvent(QKeyEvent* e) {
  const QString t = e->text();
  if (t.size() == 1 && t.at(0).toUpper() >= QLatin1Char('A') && t.at(0).toUpper() <= QLatin1Char('Z')) {
    const int row = report::TypeAheadRow(files, grid->currentRow(), t.at(0));
    if (row >= 0) grid->setCurrentCell(row, 0);
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TfrmReport::btOKClick() {
  if (files.isEmpty()) {
    utility::ShowErrorBox(tr8(kNoFiles).arg(folder_), this);
    return;
  }
  const int row = grid->currentRow();
  if (row < 0 || row >= files.size()) {
    utility::ShowErrorBox(tr8("Select a report first."), this);
    return;
  }
  // The definition is made again when none exists, and a failure there ends the click with no
  // message here.
  if (!rpform::reportDefinition && !rpform::AllocReportDefinition()) return;
  // Each OK resets the shared definition and loads the chosen file into it.
  rpform::ResetReportDefinition();
  if (!rpform::LoadReportDefinition(files[row].path)) {
    utility::ShowErrorBox(tr8("Could not read the report.  Perhaps the report file %1 has been damaged.").arg(files[row].name),
                          this);
    return;
  }
  // The chosen font is saved to the settings table on each run. A failed save is cancelled and
  // shown, and the run goes on.
  if (dbe::Cursor* settings = main_.tblSettings.get(); settings && settings->isOpen()) {
    try {
      settings->edit();
      settings->fieldByName("RepFontSize").setAsInteger(reportFont.pointSize());
      // qRgb sets the alpha byte, and the mask keeps only the 24-bit colour, so red is stored as
      // 0xFF0000.
      settings->fieldByName("RepFontColor").setAsInteger(qRgb(reportColor.red(), reportColor.green(), reportColor.blue()) & 0xFFFFFF);
      settings->fieldByName("RepFontStyle").setAsInteger(FontStyleToByte(FontStylesOf(reportFont)));
      settings->fieldByName("RepFontName").setAsString(reportFont.family().toStdString());
      settings->post();
    } catch (const std::exception& e) {
      settings->cancel();
      ui::showException(e);
    }
  }
  // The contact table's controls stay off during the run. A std::exception from the run is shown,
  // and the controls then come back on.
  main_.tblContact->disableControls();
  try {
    showreport(CBdestination->currentIndex());
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  main_.tblContact->enableControls();
}

void TfrmReport::showreport(int destination) {
  rpform::reportstruct& def = *rpform::reportDefinition;
  dbe::Cursor& contacts = *main_.tblContact;
  filterstruct* filter = main_.currentFilter;
  // The picker may change the main window's filter. At the end, the filter active now is turned on
  // again by name, or the filter is turned off if none was active.
  const QString rememberedFilter = filter && filter->active ? filter->filterName : QString();
  bool composite = false;
  {
    Tfrmfltpick1 picker(main_, def.hasContactFields, def.hasEventFields, def.eventKind, this);
    ApplyScreenFonts(&picker, main_.screenFonts, FormShowHint(this));
    // A cancelled picker ends the run before anything is built.
    if (picker.exec() != QDialog::Accepted) return;
    composite = picker.cbALL->isChecked();
  }
  QString title;
  {
    TfrmReportTitle titleWindow(def.title, this);
    ApplyScreenFonts(&titleWindow, main_.screenFonts, FormShowHint(this));
    // The result is not checked: the title is the box's text however the box was closed.
    titleWindow.exec();
    title = titleWindow.Edit1->text();
  }
  const QString subtitle = composite ? tr8("All databases") : tr8("Database: %1").arg(globals::CurrentDB);
  QStringList memo;
  // The header memo names the contact filter, or all records, followed by the event filter's
  // description.
  memo << (filter && filter->active ? filter->filterName : tr8("For all records"));
  fltevent::DescribeEventFilter(memo);

  // Definitions 81 or more wide print landscape and are 10 narrower for the run, so 100 becomes
  // 90; the width is put back afterwards.
  const bool landscape = def.width >= 81;
  if (landscape) def.width -= 10;
  ui::print::PageRecorder pages(ui::print::defaultPageLayout(landscape ? QPageLayout::Landscape : QPageLayout::Portrait));
  ui::print::ReportCanvas canvas(pages);
  rpform::ReportEngine engine(canvas, def);
  engine.namePrimary = cbPriority->currentIndex() == 0;
  engine.showName = detailName;
  engine.showCompany = detailCompany;
  engine.showPhone = detailPhone;
  engine.showAddress = detailAddress;
  engine.allDatabases = composite;
  // Lets the window handle its events while the engine works.
  engine.idle = [] { ui::processMessages(); };
  engine.initheader(title, subtitle, 5, memo, common::Now());
  engine.reportinit(reportFont.family(), reportFont.pointSize(), wwTblevent_.get(), &contacts, main_.tblSettings.get(),
                    main_.tblDatabase.get());

  // The contact cursor for the walk: all databases in name order, or the
  // current one in its own order.
  const bool calendar = def.type == QLatin1String("Calendar");
  // The index is saved so that a calendar or composite run can put it back.
  const std::string index = contacts.indexName();
  if (calendar) {
    contacts.setIndexName("");
  } else if (composite) {
    contacts.setIndexName("LastFirstname");
  } else {
    // A current-database run limits the contacts to CurrentDB by a range that runs from that value
    // to itself.
    contacts.setRange({dbe::Value(globals::CurrentDB.toStdString())}, {dbe::Value(globals::CurrentDB.toStdString())});
  }
  bool failed = false;
  const bool toPrinter = destination == 1;
  const bool walks = def.type == QLatin1String("Contact") || calendar;
  ui::print::PrintChoice choice;
  if (toPrinter) choice.printerName = ui::print::printerNameOfNumber(printerNumber);
  // Without a printer the pages go to a PDF file, named before the run.
  if (toPrinter && !ui::print::choosePrintTargetWhenNone(this, choice)) {
    failed = true;
  } else if (walks) {
    // For a printer, the status dialog also sends the pages out, so they are not printed again
    // below.
    TfrmStatReport status(engine, main_, *wwTblevent_, calendar, composite, title, this);
    if (toPrinter) {
      status.pages = &pages;
      status.printTo = &choice;
    }
    status.exec();
    failed = status.failed;
  } else {
    // A definition of another type prints nothing: one empty page.
    pages.painter();
    pages.finish();
  }
  // The index is put back and the range is set to the current database, the same range a
  // current-database run set.
  if (calendar || composite) {
    contacts.setIndexName(index);
    contacts.setRange({dbe::Value(globals::CurrentDB.toStdString())}, {dbe::Value(globals::CurrentDB.toStdString())});
  }
  // Any destination but the printer previews the pages. A printer run of a definition that does
  // not walk prints its empty page here.
  if (!failed && !toPrinter) {
    ShowReportPreview(pages, this);
  } else if (!failed && !walks) {
    try {
      ui::print::PrintJob(choice).print(pages);
    } catch (const ui::print::PrintError& e) {
      ui::print::showPrintFailure(e, this);
    }
  }
  if (landscape) def.width += 10;
  if (!rememberedFilter.isEmpty())
    main_.turnOnFilter(rememberedFilter);
  else if (filter && filter->active)
    main_.turnOffFilter();
}

// ---- the main window's action -------------------------------------------------------------

void ReportsAction(ContactScreen& main) {
  // Nothing happens without an open contact table. The index and position are saved before the
  // window is made and restored after it is destroyed, once its FormClose has run. Errors in the
  // restore are dropped, and the main window refreshes its index and bookmarks either way.
  if (!main.tblContact || !main.tblContact->isOpen()) return;
  const std::string index = main.tblContact->indexName();
  const dbe::Bookmark mark = main.tblContact->bookmark();
  {
    TfrmReport window(main, main.screenWindow());
    if (window.reportsReady) window.exec();
  }
  try {
    main.tblContact->setIndexName(index);
    main.tblContact->gotoBookmark(mark);
  } catch (const std::exception&) {
  }
  main.ChangeContactIndexAndBookmarks();
}
