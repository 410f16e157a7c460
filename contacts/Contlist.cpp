/*
 * Provides the contact list window: a grid over a second cursor on the contact table, limited to
 * the current database and filtered like the main window. Its columns come from the defaults, with
 * undefined fields hidden and any layout saved in the database row applied on top. FormShow sets
 * that cursor up on first show. FormClose, run at most once through closed_ from done or the
 * destructor, posts pending edits, saves the layout into the three GridContact fields and moves
 * the main window to the row the list stood on. Printing writes fixed-width lines through a
 * LineSink to a printer or a text file. btUpdateClick re-renders every listed mailing address,
 * with updatingAddresses keeping beforePost from rendering too.
 */
#include "contacts/Contlist.h"
#include "contacts/DeleteContact.h"

#include "contacts/Colorder.h"
#include "core/Filterrec.h"
#include "contacts/Main.h"
#include "core/MainUtil.h"
#include "contacts/Qcontdel.h"
#include "core/ScreenFonts.h"
#include "core/Address.h"
#include "core/Alias.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/Printit.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "setup/Logutil.h"
#include "core/windows/pabort.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Refusal.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbGrid.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/print/TextPrinter.h"
#include "platform/sys/SaveFile.h"
#include "platform/ui/NumberEntry.h"

#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <functional>

using mainutil::editing;
using mainutil::fieldText;
using mainutil::tr8;

namespace {

const char* const kCaption = "Contact List";
const char* const kCaptionFor = "Contact Listing for database : %1";
const char* const kGridHint = "Drag/drop/size title bar.  Settings automatically saved.";
const char* const kNoInsert = "Add new records from the main contact screen only";
const char* const kUpdateQuestion =
    "The mailing address box is a formatted image of the typed in name and address. "
    "This procedure will re-format each mailing address for each contact now displayed. "
    "This operation may take a few minutes.  Really update the mailing address boxes now?";
const char* const kSaveTitle = "Contact Listing";
const char* const kPrintCaption = "Number of columns to print";
const char* const kPrintLabel = "Number of columns to print?";
// The three database-row fields that hold the grid layout as text; FormShow reads them and
// FormClose writes them.
const char* const kLayoutFields[3] = {"GridContact1", "GridContact2", "GridContact3"};
// ListPrintLine turns a column's pixel width into characters at this rate, so 100 pixels give a
// 20-character cell.
constexpr int kPixelsPerChar = 5;

// Where the printed lines go: the printer as a text device, or a text file.
// A failure leaves its reason.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual bool line(const QString& text) = 0;
  virtual bool close() = 0;
  QString reason;
};

class PrinterSink : public LineSink {
 public:
  PrinterSink(const ui::print::PrintChoice& choice, const QString& widest)
      : printer_(choice, ui::print::printerFont(QStringLiteral("Courier"), 8), widest) {}
  // Printer lines always report success; a failure surfaces only when close catches a PrintError.
  bool line(const QString& text) override {
    printer_.writeLine(text);
    return true;
  }
  bool close() override {
    try {
      printer_.close();
      return true;
    } catch (const ui::print::PrintError& e) {
      reason = QString::fromUtf8(e.what());
      return false;
    }
  }

 private:
  ui::print::TextPrinter printer_;
};

// The lines go to a new file beside the chosen one, which takes its name
// only when every line was written: a file of that name stays as it was
// until then, and stays for good when writing fails.
class FileSink : public LineSink {
 public:
  bool open(const QString& path) {
    file_.setFileName(path);
    // Unbuffered, so each line goes to the file as it is written and a write error shows at that
    // line.
    const bool opened = file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (!opened) reason = file_.errorString();
    return opened;
  }
  bool line(const QString& text) override {
    // Each line is written as UTF-8 ending in CR LF.
    const QByteArray bytes = text.toUtf8() + "\r\n";
    return sys::writeWhole(file_, bytes, &reason);
  }
  bool close() override {
    QString why;
    if (sys::commitWhole(file_, &why)) return true;
    // The first failure's reason wins, so a write error is kept over the commit's.
    if (reason.isEmpty()) reason = why;
    return false;
  }

 private:
  sys::SaveFile file_;
};

}  // namespace

// ---- rules ---------------------------------------------------------------------------

namespace contlist {

QList<DefaultColumn> DefaultColumns() {
  // The list order is the default column order, and each width goes to the field's displayWidth.
  QList<DefaultColumn> out = {{"FirstName", 20}, {"LastName", 20}, {"Dear", 20},      {"Salut", 20},
                              {"Honor", 10},     {"Title", 40},    {"Company", 45},   {"Addr1", 40},
                              {"Addr2", 40},     {"City", 20},     {"State", 20},     {"Zip", 13},
                              {"Country", 20},   {"Assistant", 40}, {"LastLetterNo", 10}, {"Phone1", 20},
                              {"Phone2", 20},    {"Fax1", 20},     {"Fax2", 20},      {"Email1", 60}};
  static const char* const users[] = {"User1", "User2", "User3", "User4", "User5",
                                      "User6", "User7", "User8", "User9", "User10"};
  for (const char* u : users) out.append({u, 40});
  out.append({"Category", 32});
  out.append({"Marked", 5});
  static const char* const dates[] = {"Date1", "Date2", "Date3", "Date4", "Date5",
                                      "Date6", "Date7", "Date8", "Date9", "Date10"};
  for (const char* d : dates) out.append({d, 10});
  for (const char* n : {"Num1", "Num2", "Num3", "Num4", "Num5"}) out.append({n, 10});
  for (const char* m : {"Money1", "Money2", "Money3", "Money4", "Money5"}) out.append({m, 10});
  for (const char* d : {"DateChanged", "DateAdded", "DateLetter", "DateCall", "DateMeet", "DateAttempt"})
    out.append({d, 10});
  out.append({"LastLetterName", 14});
  out.append({"Phone3", 20});
  out.append({"Phone4", 20});
  return out;
}

void ApplyDefaultColumns(dbe::Cursor& table) {
  const QList<DefaultColumn> columns = DefaultColumns();
  // Every field is hidden first, so fields not named here end up invisible. A named field the
  // table lacks is skipped without using up a position, so the next one takes its place.
  for (int i = 0; i < table.fieldCount(); ++i) table.field(i).visible = false;
  int pos = 0;
  for (const DefaultColumn& c : columns) {
    dbe::Field* f = table.findField(c.field);
    if (!f) continue;
    f->setPosition(pos++);
    f->displayWidth = c.width;
    f->visible = true;
  }
}

QString ListPrintLine(const QStringList& cells, const QList<int>& pixelWidths) {
  QString line;
  for (qsizetype i = 0; i < pixelWidths.size(); ++i) {
    const QString text = i < cells.size() ? cells[i] : QString();
    // Each cell is padded to its character width and followed by one space. Longer text is not
    // cut, so it pushes later columns right, and a missing cell prints as blanks. For example, a
    // 12-pixel column gives 2 characters.
    line += text.leftJustified(std::max(0, pixelWidths[i] / kPixelsPerChar), QLatin1Char(' ')) + QLatin1Char(' ');
  }
  return line;
}

}  // namespace contlist

// ---- TfrmContListPrint -----------------------------------------------------------------

TfrmContListPrint::TfrmContListPrint(int columnCount, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmContListPrint"));
  setWindowTitle(tr8(kPrintCaption));
  Label1 = new QLabel(tr8(kPrintLabel), this);
  SpinEdit1 = new ui::NumberEntry(this);
  SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
  // The spin box runs from 1 to the column count, and stays at least 1 even with no columns.
  SpinEdit1->setRange(1, std::max(1, columnCount));
  SpinEdit1->setSingleStep(1);
  // Starts at 5 or the column count when smaller, e.g. 3 for a three-column grid.
  SpinEdit1->setValue(std::min(5, std::max(1, columnCount)));
  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  ui::setDropsEdits(btCancel);
  auto* row = new QHBoxLayout;
  row->addWidget(Label1);
  row->addWidget(SpinEdit1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(buttons);
  connect(btOK, &QPushButton::clicked, this, [this] {
    // OK closes only when the number entries take their typed values.
    if (ui::commitNumberEntries(this)) accept();
  });
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ---- TfrmContactList -------------------------------------------------------------------

TfrmContactList::TfrmContactList(TfrmMain& main, QWidget* parent) : QDialog(parent), main_(main) {
  setObjectName(QStringLiteral("frmContactList"));
  setWindowTitle(tr8(kCaption));
  dsContact = new ui::data::DataSource(this);
  grid = new ui::data::DbGrid(this);
  grid->setObjectName(QStringLiteral("grid"));
  grid->setToolTip(tr8(kGridHint));
  grid->setDataSource(dsContact);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The filter catches Ctrl+Delete and Insert on the grid; see eventFilter.
  grid->installEventFilter(this);

  auto button = [this](const char* text, const char* name, const char* hint) {
    auto* b = new QPushButton(tr8(text), this);
    b->setObjectName(QLatin1String(name));
    if (hint) b->setToolTip(tr8(hint));
    b->setAutoDefault(false);
    return b;
  };
  btPrint = button("&Print", "btPrint", nullptr);
  btUpdate = button("&Update addresses", "btUpdate", "Update all mailing addresses for contacts displayed");
  btGotoContact = button("&Goto contact", "btGotoContact", "Goto highlighted contact");
  btArrange = button("&Arrange columns", "btArrange", "Re-arrange column order");
  btClose = button("Close", "btClose", "Close form");

  // The buttons stand right-aligned, 8 pixels apart and 8 from the edge.
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(8, 4, 8, 4);
  bottom->setSpacing(8);
  bottom->addStretch(1);
  for (QPushButton* b : {btPrint, btUpdate, btGotoContact, btArrange, btClose}) bottom->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid, 1);
  layout->addLayout(bottom);

  connect(btPrint, &QPushButton::clicked, this, &TfrmContactList::btPrintClick);
  connect(btUpdate, &QPushButton::clicked, this, &TfrmContactList::btUpdateClick);
  connect(btGotoContact, &QPushButton::clicked, this, &TfrmContactList::btGotoContactClick);
  connect(btArrange, &QPushButton::clicked, this, &TfrmContactList::btArrangeClick);
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
  // Moving a column moves its field, so the filter learns the new places.
  connect(grid, &ui::data::DbGrid::columnsEdited, this, [this] { prepareFilter(); });
}

TfrmContactList::~TfrmContactList() {
  // FormClose runs here if done never ran it. The data source is then detached so it no longer
  // refers to the cursor as the members go.
  if (!closed_) FormClose();
  dsContact->setCursor(nullptr);
}

void TfrmContactList::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // FormShow runs only on the first show, not each time the dialog is shown again.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TfrmContactList::prepareFilter() {
  // Nothing is prepared until FormShow has copied a filter and the cursor is open.
  if (filter_ && tblContact && tblContact->isOpen()) filterrec::prepareapply(*filter_, *tblContact);
}

void TfrmContactList::FormShow() {
  updatingAddresses = false;
  reformatting = false;
  ui::HourGlass wait;
  setWindowTitle(tr8(kCaptionFor).arg(globals::CurrentDB));
  try {
    // A cursor of its own on the contact table, not the main window's tblContact.
    tblContact = dbe::Session::instance().database(globals::kAlias).table(tables::kContact);
    tblContact->open();
    mainutil::ControlsOff off(*tblContact);
    // The columns first: the filter is prepared on the fields' places.
    main_.hideNondefinedFields(*tblContact);
    // Fields hidden by hideNondefinedFields are noted before ApplyDefaultColumns makes the default
    // ones visible. They are hidden again afterwards, so an undefined field stays hidden even when
    // it is a default column.
    std::vector<bool> defined;
    for (int i = 0; i < tblContact->fieldCount(); ++i) defined.push_back(tblContact->field(i).visible);
    std::vector<std::string> undefined;
    for (int i = 0; i < tblContact->fieldCount(); ++i)
      if (!defined[size_t(i)]) undefined.push_back(tblContact->field(i).name());
    contlist::ApplyDefaultColumns(*tblContact);
    for (const std::string& name : undefined) tblContact->fieldByName(name).visible = false;
    // When the current database has a row, its saved layout overrides the defaults.
    if (main_.tblDatabase && main_.tblDatabase->isOpen() &&
        logutil::FindDatabaseRow(*main_.tblDatabase, globals::CurrentDB)) {
      common::TextToGridLayout(fieldText(*main_.tblDatabase, kLayoutFields[0]),
                               fieldText(*main_.tblDatabase, kLayoutFields[1]),
                               fieldText(*main_.tblDatabase, kLayoutFields[2]), *tblContact);
    }

    // Same index as the main window, with the range's two ends both set to the current database.
    tblContact->setIndexName(main_.tblContact->indexName());
    const dbe::Value db(globals::CurrentDB.toStdString());
    tblContact->setRange({db}, {db});
    if (main_.currentFilter && main_.currentFilter->active) {
      // The filter is copied, and the record filter reads the copy through filter_, so the list
      // keeps its own filter state.
      filter_ = std::make_unique<filterstruct>(*main_.currentFilter);
      filterrec::filterinit(*filter_, *tblContact, this);
      tblContact->setRecordFilter([this](const dbe::RowView& row) { return filterrec::applyselection(*filter_, row); });
      tblContact->setFiltered(true);
    }
    tblContact->beforeInsert = [this](dbe::Cursor&) {
      // Returning false stops the insert once the message is shown.
      utility::ShowErrorBox(tr8(kNoInsert), this);
      return false;
    };
    tblContact->beforePost = [this](dbe::Cursor&) {
      // Every post re-renders the mailing address and may ask for the country format. The flags
      // skip this during btUpdateClick, which renders each row itself, and while a rendering is
      // already under way.
      if (updatingAddresses || reformatting) return;
      reformatting = true;
      MakeAddress1(true);
      reformatting = false;
    };
    tblContact->first();
    // An empty list disables every command except Close.
    if (tblContact->isEmpty()) {
      for (QPushButton* b : {btUpdate, btPrint, btGotoContact, btArrange}) b->setEnabled(false);
    } else {
      // Starts on the main window's contact when the list holds it.
      const QString recno = fieldText(*main_.tblContact, "Recno");
      if (!recno.isEmpty()) tblContact->locate("Recno", {dbe::Value(recno.toStdString())});
    }
  } catch (const std::exception& e) {
    ui::showException(e);
    for (QPushButton* b : {btUpdate, btPrint, btGotoContact, btArrange}) b->setEnabled(false);
  }
  // The grid is bound only to an open cursor, after its columns, range and filter are set.
  if (tblContact && tblContact->isOpen()) dsContact->setCursor(tblContact.get());
  grid->cursorModel()->reloadColumns();
  // The whole screen, its frame included.
  setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmContactList::FormClose() {
  // Set first, so done and the destructor do not run this again, even when a step below fails.
  closed_ = true;
  if (!tblContact || !tblContact->isOpen()) return;
  if (editing(*tblContact)) {
    try {
      // A pending edit is posted; if posting fails, the error is shown and the edit cancelled so
      // the cursor can close.
      tblContact->post();
    } catch (const std::exception& e) {
      ui::showException(e);
      tblContact->cancel();
    }
  }
  if (main_.tblDatabase && main_.tblDatabase->isOpen()) {
    try {
      if (logutil::FindDatabaseRow(*main_.tblDatabase, globals::CurrentDB)) {
        QString texts[3];
        // The grid layout becomes three texts stored in the current database's row; on failure,
        // that row's edit is cancelled.
        common::GridLayoutToText(*tblContact, texts[0], texts[1], texts[2]);
        if (!editing(*main_.tblDatabase)) main_.tblDatabase->edit();
        for (int i = 0; i < 3; ++i) main_.tblDatabase->fieldByName(kLayoutFields[i]).setAsString(texts[i].toStdString());
        main_.tblDatabase->post();
      }
    } catch (const std::exception& e) {
      if (editing(*main_.tblDatabase)) main_.tblDatabase->cancel();
      ui::showException(e);
    }
  }
  // The row to return to is read before the cursor closes; an empty list moves the main window
  // nowhere.
  const QString recno = tblContact->isEmpty() ? QString() : fieldText(*tblContact, "Recno");
  dsContact->setCursor(nullptr);
  tblContact->close();
  // gotoWithMessages_ is true only when Goto contact closed the list.
  if (!recno.isEmpty()) main_.gotoRecno(recno, gotoWithMessages_);
}

void TfrmContactList::done(int result) {
  if (!closed_) FormClose();
  QDialog::done(result);
}

void TfrmContactList::btGotoContactClick() {
  if (!tblContact || !tblContact->isOpen() || tblContact->isEmpty()) return;
  gotoWithMessages_ = true;
  accept();
}

void TfrmContactList::btArrangeClick() {
  if (!tblContact || !tblContact->isOpen()) return;
  TfrmColumnOrder order(*tblContact,
                        [this](const QString& name) {
                          // Captions come from the alias tables and fill the dialog's second
                          // column.
                          return alias::FieldCaption(name, main_.tblDatabase.get(), main_.tblSettings.get());
                        },
                        this);
  order.setFont(font());
  if (order.exec() != QDialog::Accepted) return;
  // After OK the fields stand in new places, so the filter is prepared again before the grid
  // reloads its columns.
  prepareFilter();
  grid->cursorModel()->reloadColumns();
}

void TfrmContactList::MakeAddress1(bool askFormat) {
  // Does nothing unless the list's row is being edited and the settings table is open.
  if (!tblContact || !editing(*tblContact) || !main_.tblSettings || !main_.tblSettings->isOpen()) return;
  common::AskAddressFormat ask;
  // With askFormat the main window is asked for the country's format; otherwise ask stays empty.
  if (askFormat) {
    ask = [this](const QString& city, const QString& state, const QString& zip, const QString& country) {
      return main_.callUpCountryFormat(city, state, zip, country);
    };
  }
  common::RenderContactAddress(*tblContact, common::AddressSettings::read(*main_.tblSettings), "MailAddr", ask);
}

void TfrmContactList::btUpdateClick() {
  if (!tblContact || !tblContact->isOpen() || tblContact->isEmpty()) return;
  if (ui::messageBox(tr8(kUpdateQuestion), QString(), ui::Icon::Question, ui::Buttons::YesNo, ui::Sound::None,
                     this) != ui::IdYes)
    return;
  // Set so that beforePost does not render a second time on each post below.
  updatingAddresses = true;
  // The user's row is kept so it can be restored after the walk, even after an error or abort.
  const dbe::Bookmark at = tblContact->bookmark();
  TfrmAbort* abort = AbortWindow(this);
  try {
    mainutil::ControlsOff off(*tblContact);
    tblContact->first();
    abort->Panel1->clear();
    abort->show();
    int count = 0;
    for (; !tblContact->eof(); tblContact->next()) {
      abort->Panel1->setText(QString::number(++count));
      // Events are processed on each row so the abort window can be clicked.
      ui::processMessages();
      // Abort stops before the next row is edited, so later rows keep their old address.
      if (TfrmAbort::abortRequested()) break;
      tblContact->edit();
      MakeAddress1(true);
      tblContact->post();
    }
  } catch (const std::exception& e) {
    // On error the open edit is cancelled; rows already posted keep their new address.
    if (editing(*tblContact)) tblContact->cancel();
    ui::showException(e);
  }
  abort->hide();
  try {
    // A failed return to the kept row is ignored.
    if (at.valid()) tblContact->gotoBookmark(at);
  } catch (const std::exception&) {
  }
  updatingAddresses = false;
}

void TfrmContactList::btPrintClick() {
  if (!tblContact || !tblContact->isOpen() || tblContact->isEmpty()) return;
  // The columns as the grid shows them, the hidden ones left out.
  ui::data::CursorModel* model = grid->cursorModel();
  QList<int> columns;
  for (int c = 0; c < model->columnCount(); ++c)
    if (model->columnVisible(c)) columns.append(c);
  // Stays 0 unless the dialog is accepted, which ends the print.
  printColumns = 0;
  {
    TfrmContListPrint ask(int(columns.size()), this);
    ask.setFont(font());
    if (ask.exec() == QDialog::Accepted) printColumns = ask.SpinEdit1->value();
  }
  if (printColumns <= 0) return;
  // Only the first printColumns visible columns print, e.g. 3 of 12.
  columns = columns.mid(0, printColumns);

  ui::print::PrintChoice choice;
  if (!ui::print::choosePrint(this, choice)) return;

  QList<int> widths;
  std::vector<dbe::Field*> fields;
  for (int c : columns) {
    // The view's pixel widths decide each column's character width, at 5 pixels per character.
    widths.append(grid->QTableView::columnWidth(c));
    fields.push_back(model->fieldAt(c));
  }
  // rowLine reads whatever row tblContact stands on, so the walks below call it once per row.
  auto rowLine = [&] {
    QStringList cells;
    for (const dbe::Field* f : fields) cells.append(f ? QString::fromStdString(f->asString()) : QString());
    return contlist::ListPrintLine(cells, widths);
  };
  const dbe::Bookmark at = tblContact->bookmark();
  auto backToRow = [&] {
    try {
      if (at.valid()) tblContact->gotoBookmark(at);
    } catch (const std::exception&) {
    }
  };

  std::unique_ptr<LineSink> sink;
  // Printing to a file that is not a PDF writes the lines into a text file;
  // a PDF file gets the printed pages.
  if (choice.toTextFile()) {
    const QString path = ui::getSaveFileName(this, tr8(kSaveTitle), QStringLiteral("list.txt"),
                                             QStringLiteral("Text files|*.txt|All files|*.*"), QStringLiteral("txt"));
    if (path.isEmpty()) return;
    auto file = std::make_unique<FileSink>();
    if (!file->open(path)) {
      printit::ShowPrintError(this, file->reason);
      return;
    }
    sink = std::move(file);
  } else {
    // Texts longer than their column are not cut, so the page is fitted to
    // the widest row the list will print.
    QString widest = printit::WidestLine(printit::HeadingLines(windowTitle()));
    try {
      mainutil::ControlsOff off(*tblContact);
      for (tblContact->first(); !tblContact->eof(); tblContact->next()) {
        // Every row is formatted here and then again when it is printed.
        widest = printit::WidestLine({widest, rowLine()});
      }
    } catch (const std::exception& e) {
      ui::showException(e);
    }
    // Back to the user's row before the printer opens.
    backToRow();
    try {
      sink = std::make_unique<PrinterSink>(choice, widest);
    } catch (const ui::print::PrintError& e) {
      printit::ShowPrintError(this, QString::fromUtf8(e.what()));
      return;
    }
  }
  // Heading lines go first; a failure here ends the print before any row is read.
  for (const QString& line : printit::HeadingLines(windowTitle())) {
    if (!sink->line(line)) {
      printit::ShowPrintError(this, sink->reason);
      return;
    }
  }

  TfrmAbort* abort = AbortWindow(this);
  bool failed = false;
  try {
    mainutil::ControlsOff off(*tblContact);
    abort->Panel1->clear();
    abort->show();
    int count = 0;
    for (tblContact->first(); !tblContact->eof(); tblContact->next()) {
      if (!sink->line(rowLine())) {
        failed = true;
        break;
      }
      // The count is shown and events are processed every tenth row.
      if (++count % 10 == 0) {
        abort->Panel1->setText(QString::number(count));
        ui::processMessages();
      }
      if (TfrmAbort::abortRequested()) break;
    }
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  abort->hide();
  backToRow();
  // Close runs after an abort or failed line too. Its own failure counts like a failed line, and a
  // single message shows the kept reason.
  if (!sink->close()) failed = true;
  if (failed) printit::ShowPrintError(this, sink->reason);
}

void TfrmContactList::deleteContact() {
  if (!tblContact || !tblContact->isOpen() || tblContact->isEmpty()) return;
  const QString name = fieldText(*tblContact, "FirstName") + QLatin1Char(' ') + fieldText(*tblContact, "LastName");
  bool withLetterFiles = false;
  if (!AskDeleteContact(name, withLetterFiles, this)) return;
  try {
    // A pending edit is cancelled first, and nothing is deleted while the cursor is still editing
    // afterwards.
    if (editing(*tblContact)) tblContact->cancel();
    if (editing(*tblContact)) return;   // the user kept the changes
    contactdelete::DeleteContact(*tblContact, withLetterFiles, this);
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  // The main window's event cursors and contact cursor are refreshed even when deleting failed; a
  // failed refresh is ignored.
  main_.refreshEventCursors();
  if (main_.tblContact && main_.tblContact->isOpen()) {
    try {
      main_.tblContact->refresh();
    } catch (const std::exception&) {
    }
  }
}

bool TfrmContactList::eventFilter(QObject* watched, QEvent* event) {
  // Ctrl+Delete deletes the row, and a plain Insert calls insert, which beforeInsert refuses with
  // a message. Both keys are consumed, so the grid never sees them.
  if (watched == grid && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
      deleteContact();
      return true;
    }
    if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
      if (tblContact && tblContact->isOpen()) {
        try {
          tblContact->insert();
        } catch (const std::exception& e) {
          ui::showException(e);
        }
      }
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// ---- entry -------------------------------------------------------------------------------

void ContactList1Click(TfrmMain& main) {
  // The list opens only when the main contact cursor is open and its pending edit can be posted.
  if (!main.tblContact || !main.tblContact->isOpen() || !mainutil::PostPendingEdit(*main.tblContact)) return;
  TfrmContactList list(main, &main);
  ApplyScreenFonts(&list, main.screenFonts, FormShowHint(&main));
  list.exec();
  // After the modal list closes, the main window reloads its event types and totals.
  main.getEventTypes();
  main.summaryTotals();
}
