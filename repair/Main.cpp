/*
 * The repair program's window lists the alias's .db tables, shows the chosen table's files and
 * engine facts, and runs Verify, Rebuild, Pack or Normalize on that table or on all of them
 * through runOperation, writing a log on a second page. The constructor builds both pages, then
 * FormCreate fills them; the first show runs FormShow, which probes the contact table exclusively.
 * The allow flags and running_ decide together, in updateEnabled, which controls work, and
 * AbortRequested stops an all-tables run between tables. RunRepairProgram registers the companion
 * passwords before the window is made.
 */
#include "repair/Main.h"

#include "core/Common.h"
#include "core/Printit.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/print/PrintJob.h"
#include "repair/Bdeutil.h"
#include "repair/DpGrdBck.h"
#include "repair/Normalize.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>

namespace repair {
namespace {

// Texts the window shows and logs; the %1 and %2 marks are filled with QString::arg.
const char* const kCaption = "Ombrex Solo Repair Program";
const char* const kGroupCaption = "Select Ombrex Solo table ";
const char* const kStarted = "Rebuild program started at %1 %2";
const char* const kLocated = "Tables are located at %1";
const char* const kSizeSuffix = " size:";
const char* const kNoExclusive = "Error: the repair program cannot get exclusive access to the Contact database. ";
const char* const kPossibleCauses =
    "Possible causes: (1) a user is running Ombrex somewhere on the network, (2) the network thinks that a Ombrex "
    "file is open (reboot the network to fix) or (3) another app has the files open.";
const char* const kCannotOpenContact = "Error: the repair program cannot open the Contact database: %1";
const char* const kContactDamaged =
    "  Its file is damaged; no other program is to blame.  Choose CONTACT.DB, run Verify to see what is wrong and "
    "then Rebuild to mend it.  Pack and Normalize stay off until it opens.";
const char* const kAllQuestion = "You selected ALL databases. This may take a long time to complete.  Are you sure?";
const char* const kAborting = "Aborting at next opportunity ...";
const char* const kAborted = "*** Operation aborted ***";
const char* const kReportTitle = "Ombrex Repair Detail Report";
const char* const kCopied = "Details copied to the clipboard";
const char* const kCannotStart =
    "Could not open the utility program ... directory busy.  Delete the p*.lck and p*.net files and try again.";

// Only turns UTF-8 text into a QString; no translation is looked up.
QString tr(const char* text) { return QString::fromUtf8(text); }

// A fact value, "0" until a table is read; the constructor later appends a white background to
// this colour rule.
QLabel* factLabel(const char* colour) {
  auto* l = new QLabel(QStringLiteral("0"));
  l->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
  return l;
}

QLabel* caption(const char* text) { return new QLabel(tr(text)); }

}  // namespace

// With CustomizeWindowHint only the listed decorations appear, so the window has no maximize
// button; its size is fixed at the end of construction.
TfrmMain::TfrmMain(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // Made before the pages so it stands below them; all blue gives the blue-to-black bands.
  GradientBack1 = new TGradientBack(this);
  GradientBack1->setIsAllBlue(true);
  // Texts stand on the dark backdrop in white, except where a colour of their own is set.
  // Message boxes the window owns keep their own colours.
  setStyleSheet(QStringLiteral("QLabel, QCheckBox, QGroupBox { color: white; } "
                               "QMessageBox QLabel, QMessageBox QCheckBox { color: black; }"));

  // ---- main page
  Panel1 = new QWidget(this);
  GroupBox1 = new QGroupBox(Panel1);
  lblAlias = new QLabel;
  QFont bold = lblAlias->font();
  bold.setBold(true);
  lblAlias->setFont(bold);
  tableCombo = new QComboBox;
  // Holds the full path of the shown table; chosen() and FormShow read the path from here, and
  // only ShowTableFiles sets it.
  TableLocEdit = new QLineEdit;
  TableLocEdit->setReadOnly(true);
  TableLocEdit->setFocusPolicy(Qt::NoFocus);
  auto* groupLayout = new QGridLayout(GroupBox1);
  groupLayout->addWidget(lblAlias, 0, 0);
  groupLayout->addWidget(tableCombo, 0, 1);
  groupLayout->addWidget(TableLocEdit, 1, 0, 1, 2);
  groupLayout->setColumnStretch(1, 1);

  // Navy for the engine's facts, purple for the file sizes and the name of the file set.
  FieldsLB = factLabel("navy");
  RecSizeLB = factLabel("navy");
  CodePageLB = factLabel("navy");
  BlockSizeLB = factLabel("navy");
  TabLvlLB = factLabel("navy");
  lblFileSize = factLabel("purple");
  lblName = factLabel("purple");
  lblAllSize = factLabel("purple");
  for (QLabel* l : {FieldsLB, RecSizeLB, CodePageLB, BlockSizeLB, TabLvlLB, lblFileSize, lblName, lblAllSize})
    l->setStyleSheet(l->styleSheet() + QStringLiteral(" background: white; padding: 0 3px;"));
  auto* facts = new QGridLayout;
  int row = 0;
  // Six captioned rows; lblName then takes the caption column of the seventh row, beside
  // lblAllSize.
  for (auto [text, label] : {std::pair{"Fields:", FieldsLB}, {"Record Size:", RecSizeLB}, {"Code Page:", CodePageLB},
                             {"Block Size:", BlockSizeLB}, {"Table Level:", TabLvlLB}, {"FileSize:", lblFileSize}}) {
    facts->addWidget(caption(text), row, 0);
    facts->addWidget(label, row++, 1);
  }
  facts->addWidget(lblName, row, 0);
  facts->addWidget(lblAllSize, row, 1);

  VerifyBtn = new QPushButton(QStringLiteral("&Verify"));
  VerifyBtn->setToolTip(QStringLiteral("Verify integrity of paradox table"));
  RebuildBtn = new QPushButton(QStringLiteral("&Rebuild"));
  RebuildBtn->setToolTip(QStringLiteral("Rebuild index files"));
  btPack = new QPushButton(QStringLiteral("&Pack"));
  btPack->setToolTip(QStringLiteral("Compress database stripping out empty space"));
  btNormalize = new QPushButton(QStringLiteral("&Normalize"));
  btNormalize->setToolTip(QStringLiteral("Perform internal checks to verify normality"));
  // When checked, an operation runs over every listed table after a Yes to the question in
  // runOperation.
  cbAll = new QCheckBox(QStringLiteral("ALL tables?"));
  auto* actions = new QVBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{VerifyBtn, RebuildBtn, btPack, btNormalize, cbAll})
    actions->addWidget(w);
  actions->addStretch();

  auto* bars = new QGridLayout;
  row = 0;
  // The loop stores through pointers to the members, so PBHeader to PBRebuild exist before
  // TBDEUtil is given them below.
  for (auto [text, bar] : {std::pair{"Header:", &PBHeader}, {"Indexes:", &PBIndexes}, {"Data:", &PBData},
                           {"Rebuild:", &PBRebuild}}) {
    *bar = new QProgressBar;
    (*bar)->setRange(0, 100);
    (*bar)->setValue(0);
    bars->addWidget(caption(text), row, 0);
    bars->addWidget(*bar, row++, 1);
  }
  Label28 = new QLabel(QStringLiteral("Message:"));
  // A click on this caption shows the engine's version, through eventFilter and Label28Click.
  Label28->installEventFilter(this);
  MessageLB = new QLabel;
  MessageLB->setStyleSheet(QStringLiteral("color: navy; background: white; padding: 0 3px;"));
  // Long messages wrap; fitStatus widens and heightens the fixed-size window to fit them.
  MessageLB->setWordWrap(true);
  bars->addWidget(Label28, row, 0);
  bars->addWidget(MessageLB, row, 1);

  auto* middle = new QHBoxLayout;
  middle->addLayout(facts);
  middle->addSpacing(12);
  middle->addLayout(actions);
  auto* page1 = new QVBoxLayout(Panel1);
  page1->setContentsMargins(0, 0, 0, 0);
  page1->addWidget(GroupBox1);
  page1->addLayout(middle);
  page1->addLayout(bars);

  // ---- log page
  Panel2 = new QWidget(this);
  Memo1 = new QPlainTextEdit;
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  btClipBoard = new QPushButton(QStringLiteral("&Copy to clipboard"));
  btPrint = new QPushButton(QStringLiteral("&Print"));
  auto* logButtons = new QHBoxLayout;
  logButtons->addWidget(btClipBoard);
  logButtons->addWidget(btPrint);
  logButtons->addStretch();
  auto* page2 = new QVBoxLayout(Panel2);
  page2->setContentsMargins(0, 0, 0, 0);
  page2->addWidget(Memo1, 1);
  page2->addLayout(logButtons);
  // Only one page shows at a time; btDetailsClick swaps them.
  Panel2->hide();

  // ---- buttons below both pages
  btAbort = new QPushButton(QStringLiteral("Abort"));
  btDetails = new QPushButton(QStringLiteral("&More details ..."));
  ExitBtn = new QPushButton(QStringLiteral("E&xit"));
  btClearMarks = new QPushButton(QStringLiteral("Clear Marks"));
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(btAbort);
  bottom->addStretch();
  bottom->addWidget(btClearMarks);
  bottom->addWidget(btDetails);
  bottom->addWidget(ExitBtn);

  auto* pages = new QVBoxLayout(this);
  pages->addWidget(Panel1, 1);
  pages->addWidget(Panel2, 1);
  pages->addLayout(bottom);
  // QDialog makes push buttons auto-default, so Enter would press one; with this off, Enter does
  // not press any of these.
  for (QPushButton* b : {VerifyBtn, RebuildBtn, btPack, btNormalize, btClipBoard, btPrint, btAbort, btDetails, ExitBtn,
                         btClearMarks})
    b->setAutoDefault(false);

  // Only the user's choices arrive here: FormCreate and runOperation block the combo's signals
  // while they change it, and show the table themselves.
  connect(tableCombo, &QComboBox::currentIndexChanged, this, [this] { TableComboChange(); });
  connect(VerifyBtn, &QPushButton::clicked, this, [this] { VerifyBtnClick(); });
  connect(RebuildBtn, &QPushButton::clicked, this, [this] { RebuildBtnClick(); });
  connect(btPack, &QPushButton::clicked, this, [this] { btPackClick(); });
  connect(btNormalize, &QPushButton::clicked, this, [this] { btNormalizeClick(); });
  connect(btAbort, &QPushButton::clicked, this, [this] { btAbortClick(); });
  connect(btDetails, &QPushButton::clicked, this, [this] { btDetailsClick(); });
  connect(btClipBoard, &QPushButton::clicked, this, [this] { btClipBoardClick(); });
  connect(btPrint, &QPushButton::clicked, this, [this] { btPrintClick(); });
  connect(ExitBtn, &QPushButton::clicked, this, [this] { ExitBtnClick(); });
  // Clear Marks has no task.

  BDEUtil = std::make_unique<TBDEUtil>(PBHeader, PBIndexes, PBData, PBRebuild);
  // FormCreate comes after BDEUtil exists, since showing the first table reads its facts through
  // it.
  FormCreate();
  // Fixed at no less than 492 by 409; fitStatus may only grow it later.
  setFixedSize(sizeHint().expandedTo(QSize(492, 409)));
}

TfrmMain::~TfrmMain() = default;

// Fills the table list and writes the log's first lines. An alias that is not defined goes to
// common::AliasPathOrError, any other engine error is shown, and in both cases the list stays
// empty.
void TfrmMain::FormCreate() {
  lblAlias->setText(tr(kAlias));
  MessageLB->clear();
  QStringList names;
  try {
    for (const std::string& n : dbe::Session::instance().database(kAlias).tableNames("*.db"))
      names << QString::fromStdString(n);
  } catch (const dbe::AliasNotFound&) {
    common::AliasPathOrError(tr(kAlias));
  } catch (const dbe::Error& e) {
    ui::showException(e);
  }
  // Case-insensitive order: "alpha.db" comes before "BETA.db".
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  {
    // Adding the first item would fire currentIndexChanged; with the signals blocked, the first
    // table is shown once, by the explicit call below.
    const QSignalBlocker block(tableCombo);
    tableCombo->addItems(names);
  }
  clearStatus();
  ClearTableFacts();
  // With no tables the path stays empty: the location is logged blank and FormShow turns every
  // operation off.
  if (tableCombo->count() > 0) {
    tableCombo->setCurrentIndex(0);
    ShowSelectedTable();
  }
  Memo1->clear();
  log(tr(kStarted).arg(QDate::currentDate().toString(utility::ShortDateFormat()),
                       QTime::currentTime().toString(utility::LongTimeFormat())));
  const QString path = TableLocEdit->text();
  // The folder of the first table with a trailing slash: "/data/CONTACT.DB" gives "/data/".
  log(tr(kLocated).arg(path.isEmpty() ? QString() : QFileInfo(path).path() + QLatin1Char('/')));
  btAbort->hide();
  AbortRequested = false;
  setWindowTitle(tr(kCaption));
  GroupBox1->setTitle(tr(kGroupCaption));
  cbAll->setChecked(false);
  allowPack_ = allowNormalize_ = true;
  updateEnabled();
}

void TfrmMain::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The work below runs on the first show only.
  if (shown_) return;
  shown_ = true;
  // Centres the window on the available area of its screen.
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  // Now visible, the status can be fitted; earlier calls returned at once.
  fitStatus();
  FormShow();
}

void TfrmMain::FormShow() {
  btClearMarks->hide();
  const QString path = TableLocEdit->text();
  // A missing table file turns off every operation and the Details button.
  if (path.isEmpty() || !QFileInfo::exists(path)) {
    allowVerify_ = allowRebuild_ = allowPack_ = allowNormalize_ = allowDetails_ = false;
    btClearMarks->setEnabled(false);
  }
  // The main program and the other companions must be closed: the contact
  // table is taken exclusively for a moment.
  try {
    // Opened exclusively and closed at once, only to learn whether another program holds the
    // table.
    auto contact = dbe::Session::instance().database(kAlias).table(tables::kContact);
    contact->open(dbe::OpenMode::Exclusive);
    contact->close();
  } catch (const dbe::TableBusy&) {
    // Another program holds it.
    ui::messageBox(tr(kNoExclusive), QString(), ui::Icon::None, ui::Buttons::Ok, ui::Sound::None, this);
    log(tr(kNoExclusive));
    ui::messageBox(tr(kPossibleCauses), QString(), ui::Icon::None, ui::Buttons::Ok, ui::Sound::None, this);
    log(tr(kPossibleCauses));
    // A busy table allows no operation: all four go off, while Details keeps its state.
    allowVerify_ = allowRebuild_ = allowPack_ = allowNormalize_ = false;
    btClearMarks->setEnabled(false);
  } catch (const dbe::CorruptTable& e) {
    // The file itself cannot be read: no other program is to blame, and
    // Verify and Rebuild are what the user needs; they stay on.
    const QString text = tr(kCannotOpenContact).arg(QString::fromStdString(e.what())) + tr(kContactDamaged);
    ui::messageBox(text, QString(), ui::Icon::Error, ui::Buttons::Ok, ui::Sound::None, this);
    log(text);
    // Unlike a busy table, only Pack and Normalize go off here.
    allowPack_ = allowNormalize_ = false;
    btClearMarks->setEnabled(false);
  } catch (const dbe::AliasNotFound& e) {
    // The window's start said so already, and how to set it up: only the log
    // keeps this.
    log(tr(kCannotOpenContact).arg(QString::fromStdString(e.what())));
    allowVerify_ = allowRebuild_ = allowPack_ = allowNormalize_ = false;
    btClearMarks->setEnabled(false);
  } catch (const dbe::Error& e) {
    // Missing, or the folder cannot be used (its lock file, a link refused):
    // the engine's reason says which.
    const QString text = tr(kCannotOpenContact).arg(QString::fromStdString(e.what()));
    ui::messageBox(text, QString(), ui::Icon::Error, ui::Buttons::Ok, ui::Sound::None, this);
    log(text);
    allowVerify_ = allowRebuild_ = allowPack_ = allowNormalize_ = false;
    btClearMarks->setEnabled(false);
  }
  updateEnabled();
}

// While running_ is set, every operation button, the table list, the ALL box and Exit are off;
// Details follows its own flag alone, so the log can still be opened during a run.
void TfrmMain::updateEnabled() {
  VerifyBtn->setEnabled(allowVerify_ && !running_);
  RebuildBtn->setEnabled(allowRebuild_ && !running_);
  btPack->setEnabled(allowPack_ && !running_);
  btNormalize->setEnabled(allowNormalize_ && !running_);
  btDetails->setEnabled(allowDetails_);
  tableCombo->setEnabled(!running_);
  cbAll->setEnabled(!running_);
  ExitBtn->setEnabled(!running_);
}

// ---- table choice and facts --------------------------------------------------------

void TfrmMain::TableComboChange() { ShowSelectedTable(); }

void TfrmMain::ShowSelectedTable() {
  // The table's path is the alias's folder joined to the chosen name.
  const QString folder = QString::fromStdString(dbe::Session::instance().database(kAlias).physicalPath());
  // Files first: ShowTableFiles sets the path that ShowTableFacts reads.
  ShowTableFiles(folder + QLatin1Char('/') + tableCombo->currentText());
  clearStatus();
  ShowTableFacts();
}

void TfrmMain::ShowTableFiles(const QString& path) {
  lblFileSize->setText(QStringLiteral("??"));
  lblAllSize->setText(QStringLiteral("??"));
  const qint64 size = FileSize(path);
  if (size >= 0) lblFileSize->setText(QString::number(size));
  const QString pattern = TableFilePattern(path);
  lblAllSize->setText(QString::number(PatternSize(pattern)));
  lblName->setText(QFileInfo(pattern).fileName() + tr(kSizeSuffix));
  TableLocEdit->setText(path);
  // Showing a table makes Verify and Rebuild available again.
  allowVerify_ = allowRebuild_ = true;
  updateEnabled();
}

void TfrmMain::ShowTableFacts() {
  // Facts that cannot be read show as unknown, never as those of the table
  // shown before.
  if (!BDEUtil->FillTableProps(TableLocEdit->text())) {
    for (QLabel* l : {FieldsLB, RecSizeLB, CodePageLB, BlockSizeLB, TabLvlLB}) l->setText(QStringLiteral("??"));
    return;
  }
  // Reached only when the read succeeded, so TableProps holds this table's facts.
  const dbe::TableFacts& f = BDEUtil->TableProps;
  FieldsLB->setText(QString::number(f.fieldCount));
  RecSizeLB->setText(QString::number(f.recordSize));
  CodePageLB->setText(QString::number(f.codePage));
  BlockSizeLB->setText(QString::number(f.blockSize));
  TabLvlLB->setText(QString::number(f.formatVersion));
}

void TfrmMain::ClearTableFacts() {
  for (QLabel* l : {FieldsLB, RecSizeLB, CodePageLB, BlockSizeLB, TabLvlLB}) l->setText(QStringLiteral("0"));
}

ChosenTable TfrmMain::chosen() const {
  return {tableCombo->currentText(), TableLocEdit->text(), FieldsLB->text(),
          RecSizeLB->text(),         lblName->text(),      lblAllSize->text()};
}

// ---- RepairRun ---------------------------------------------------------------------

void TfrmMain::log(const QString& line) { Memo1->appendPlainText(line); }

QStringList TfrmMain::logLines() const { return Memo1->toPlainText().split(QLatin1Char('\n')); }

void TfrmMain::setStatus(const QString& text) {
  MessageLB->setText(text);
  fitStatus();
  // Painted at once, so the text appears even while an operation keeps the event loop from
  // running.
  MessageLB->repaint();
}

void TfrmMain::fitStatus() {
  // The window has a fixed size: it grows by what the whole text needs (its
  // longest word, a path, on one line; the lines the words wrap into) and
  // keeps that size.
  if (!isVisible()) return;   // laid out at the first show, which fits it then
  int widest = 0;
  const QFontMetrics metrics(MessageLB->font());
  for (const QString& word : MessageLB->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
    widest = std::max(widest, metrics.horizontalAdvance(word));
  const QMargins margins = MessageLB->contentsMargins();
  const int room = MessageLB->contentsRect().width();
  if (widest > room) {
    // Example: a longest word 300 pixels wide, with 250 of room and margins of 2 on each side,
    // widens the window by 300 - 250 + 4 + 8 = 62 pixels.
    const int grow = widest - room + margins.left() + margins.right() + 8;
    setFixedWidth(width() + grow);
    // The layout is applied now, so the label's new width is used for the height below.
    if (QLayout* l = layout()) l->activate();
  }
  const int want = MessageLB->heightForWidth(MessageLB->width());
  if (want <= MessageLB->height()) return;
  MessageLB->setMinimumHeight(want);
  if (QLayout* l = layout()) l->activate();
  // The fixed window grows to the new size hint and never shrinks.
  setFixedSize(size().expandedTo(sizeHint()));
}

QString TfrmMain::status() const { return MessageLB->text(); }

void TfrmMain::clearStatus() {
  MessageLB->clear();
  for (QProgressBar* b : {PBHeader, PBIndexes, PBData, PBRebuild}) b->setValue(0);
}

// The engine's phase reports pass to BDEUtil, which picks the bar.
void TfrmMain::progress(int phase, int percent) { BDEUtil->ProgressCallback(phase, percent); }

ChosenTable TfrmMain::showTableAgain() {
  // Shows the current table afresh and returns its new snapshot.
  ShowSelectedTable();
  return chosen();
}

// ---- operations --------------------------------------------------------------------

void TfrmMain::runOperation(void (*operation)(RepairRun&, const ChosenTable&)) {
  // A click that arrives while an operation pumps events starts nothing.
  if (running_) return;
  AbortRequested = false;
  running_ = true;
  // The tables an operation could not verify are gathered anew for each run.
  notVerified_.clear();
  updateEnabled();
  try {
    if (!cbAll->isChecked()) {
      // One table, without asking; nothing runs when no path is shown.
      if (!TableLocEdit->text().isEmpty()) operation(*this, chosen());
    } else if (ui::messageBox(tr(kAllQuestion), QString(), ui::Icon::Question, ui::Buttons::YesNo, ui::Sound::None,
                              this) == ui::IdYes) {
      btAbort->show();
      // An abort takes effect before the next table begins.
      for (int i = 0; i < tableCombo->count() && !AbortRequested; ++i) {
        // Only the table spelled in capitals is passed over, as it always was.
        if (tableCombo->itemText(i).contains(QLatin1String("SETTINGS"))) continue;
        {
          // Blocked as in FormCreate, so the table is shown once, by the call below.
          const QSignalBlocker block(tableCombo);
          tableCombo->setCurrentIndex(i);
        }
        ShowSelectedTable();
        operation(*this, chosen());
      }
      // The run does not end on the last table's success when a table before
      // it could not be verified.
      if (!notVerified_.isEmpty()) {
        setStatus(NotVerifiedText(notVerified_));
        log(QStringLiteral("  ") + status());
      }
    }
  } catch (const std::exception& e) {
    // Shown, and the run's state below is still reset, so the buttons come back after a failure.
    ui::showException(e);
  }
  btAbort->hide();
  running_ = false;
  updateEnabled();
}

void TfrmMain::VerifyBtnClick() { runOperation(&VerifyOneDatabase); }
void TfrmMain::RebuildBtnClick() { runOperation(&RebuildOneDatabase); }
void TfrmMain::btPackClick() { runOperation(&PackOneDatabase); }
void TfrmMain::btNormalizeClick() { runOperation(&NormalizeOneDatabase); }

void TfrmMain::btAbortClick() {
  // Read by the all-tables loop in runOperation.
  AbortRequested = true;
  setStatus(tr(kAborting));
  log(tr(kAborted));
  ui::processMessages();
}

// ---- log page and the rest ---------------------------------------------------------

void TfrmMain::btDetailsClick() {
  const bool mainShown = Panel1->isVisible();
  Panel1->setVisible(!mainShown);
  Panel2->setVisible(mainShown);
}

void TfrmMain::btClipBoardClick() {
  // The selection only marks the text in the log; the clipboard gets the whole text either way.
  Memo1->selectAll();
  QGuiApplication::clipboard()->setText(Memo1->toPlainText());
  ui::messageBox(tr(kCopied), QString(), ui::Icon::None, ui::Buttons::Ok, ui::Sound::None, this);
}

void TfrmMain::btPrintClick() {
  ui::print::PrintChoice choice;
  if (!ui::print::choosePrint(this, choice)) return;
  printit::PrintMemoAsText(Memo1->toPlainText().split(QLatin1Char('\n')), tr(kReportTitle), choice, this);
}

void TfrmMain::Label28Click() {
  const dbe::EngineVersion v = dbe::Session::instance().version();
  // The engine gives its date as a day number and its time as milliseconds since midnight.
  const QDate date = utility::dateOfDay(v.date.day);
  const QTime time = QTime::fromMSecsSinceStartOfDay(v.time.ms);
  const QString text = QStringLiteral("ENGINE VERSION=%1\nINTERFACE LEVEL=%2\nVERSION DATE=%3\nVERSION TIME=%4\n")
                           .arg(v.engineVersion)
                           .arg(v.interfaceLevel)
                           .arg(date.toString(utility::ShortDateFormat()), time.toString(utility::LongTimeFormat()));
  ui::messageBox(text, QString(), ui::Icon::None, ui::Buttons::Ok, ui::Sound::None, this);
}

void TfrmMain::ExitBtnClick() { close(); }

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  // Only a released click on the caption counts, and it is consumed.
  if (watched == Label28 && event->type() == QEvent::MouseButtonRelease) {
    Label28Click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // A running operation finishes first.
  if (running_) {
    // Ignored while running, so the close button does nothing until the operation ends.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TfrmMain::reject() {
  // Escape, which a dialog turns into reject, is refused during a run too.
  if (!running_) QDialog::reject();
}

// ---- the program -------------------------------------------------------------------

int RunRepairProgram() {
  // The engine's reason is shown first, then what the user can do.
  if (!common::RegisterCompanionPasswords()) {
    // No window is made, and the program ends with status 1.
    utility::ShowErrorBox(tr(kCannotStart));
    return 1;
  }
  // Built only after the passwords are registered, since construction already lists the tables and
  // the first show opens the contact table.
  TfrmMain window;
  // show() delivers the first show event at once, so FormShow's probe has run before the
  // smoke-start check.
  window.show();
  // A smoke start ends as soon as the window has been shown.
  if (qEnvironmentVariableIntValue("OMBREX_QUIT_AFTER_SHOW") == 1) return 0;
  return QApplication::exec();
}

}  // namespace repair
