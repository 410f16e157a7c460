#include "setup/Quicky.h"

#include "core/Common.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/OpRecord.h"
#include "core/windows/Setctry.h"
#include "core/windows/Virgin.h"
#include "letters/Mmfuncs.h"
#include "letters/Mmglobal.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Maintenance.h"
#include "platform/dbe/Session.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TestPoint.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Application.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCursor>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTime>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- texts of the wizard ---------------------------------------------------------------------
const char* const kCaption = "Ombrex\u00AE Solo Quick Setup";
const char* const kPrevious = "&Previous";
const char* const kNext = "&Next >>";
const char* const kApply = "Apply Settings";
const char* const kCancel = "&Cancel";
const char* const kExit = "E&xit";

const char* const kWelcomeTitle = "Quick setup for Ombrex Solo";
const char* const kWelcomeText =
    "Welcome!  This wizard prepares the program for its first use: your return address, how calls are "
    "dialled, where you are, and which word processor writes your letters.  Every choice can be changed "
    "later in the settings.";
const char* const kBeforeStarting =
    "Before starting you will be asked a few questions about your system.  This will only take a minute and "
    "will give you a headstart on using Ombrex Solo.";
const char* const kStepOne = "Step One:";
const char* const kReturnAddressTitle = "Your Return Address";
const char* const kReturnAddressNote = "Your return address will be used when printing envelopes.";
const char* const kStepTwo = "Step Two:";
const char* const kModemTitle = "Your Modem Settings";
const char* const kModemQuestion = "Where is your modem installed?";
const char* const kModemItems[] = {"None (autodialer disabled)", "Use the desktop's telephone program to dial",
                                   "Use Ombrex Solo to dial"};
const char* const kStepThree = "Step Three:";
const char* const kLocationTitle = "Your Location";
const char* const kLocationItems[] = {"United States", "Canada", "United Kingdom", "Latin America", "Europe", "Other"};
const char* const kStepFour = "Step Four:";
const char* const kLocalTitle = "Your Local Settings";
const char* const kAskAreaCode = "What is your local area code?";
const char* const kAskPrefix = "What is your international prefix?";
const char* const kAskZip = "What is your local zipcode (US Only)?";
const char* const kZipNote = "Distances and mapping are computed from your local zipcode.";
const char* const kStepFive = "Step Five:";
const char* const kWordProcTitle = "Your Word Processor";
const char* const kWordProcQuestion = "Which word processor will you be using?";
const char* const kWordProcItems[] = {"Built-in Word Processor",
                                      "Word 6.0 for Windows ",
                                      "Word 7.0/97/2000 for Windows 95/98",
                                      "Word Perfect 6.1 for Windows",
                                      "Word Perfect 7.0 for Windows 95/98",
                                      "Word Perfect 8.0 for Windows 95/98",
                                      "Word Perfect 2000"};
const char* const kStepSix = "Step Six:";
const char* const kSampleTitle = "Install sample data";
const char* const kSampleText =
    "Two sample logical databases are installed: FITNESS, the members and prospects of a health club, and "
    "LEADS, business leads and customers.  Both come with notes and calendar events, which are moved around "
    "today's date.  Delete them once you no longer need them.";
const char* const kThanks = "Thanks for installing Ombrex Solo";
const char* const kHelpNote =
    "Press \"Apply Settings\" to store your answers.  Help is available in every window through its Help "
    "button or the F1 key.";
const char* const kNoAlias =
    "ERROR: Could not find alias for OMBRX  Are you sure you installed Ombrex on this machine?";

// ---- places and sample letters ---------------------------------------------------------------
const char* const kFormsFolder = "forms";
const char* const kLettersFolder = "letters";
// The rebuild's work folder in the data folder: ".english-<pid>-" and six
// random letters and digits, made new each time; the start-up leftover
// routine knows a killed run's by this name.
const char* const kWorkFolderStem = ".english-";
const char* const kNoWorkFolder = "No work folder could be made in the data folder %1 (%2).";
// Present in the program folder until the sample letters have been put in place.
const char* const kUndistributedMark = "thxword.doc";

// The sample letters in catalogue order: thank-you letter, introduction, survey.
struct SampleLetter {
  const char* target;        // without extension
  const char* description;
  const char* builtInSource;
  const char* wordSource;
  const char* wordPerfectSource;
};
const SampleLetter kSampleLetters[] = {
    {"thanks", "Sample Thank You Letter", "thanks.rtf", "thxword.doc", "thxwp.wpd"},
    {"intro", "Sample Intro Letter", "intro.rtf", "intword.doc", "intwp.wpd"},
    {"survey", "Sample Survey Form", "survey.rtf", "surword.doc", "surwp.wpd"},
};

// Location choices and their address labels.
enum Location { kUnitedStates, kCanada, kUnitedKingdom, kLatinAmerica, kEurope, kOther };

constexpr int kPanelWidth = 620;
constexpr int kPanelHeight = 430;
constexpr int kExitGap = 30;
constexpr int kAreaCodeLength = 4;
constexpr int kZipLength = 5;
constexpr int kFirstOpenEventsToday = 5;

QString text(const char* s) { return QString::fromUtf8(s); }

struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

void setText(dbe::Cursor& c, const char* field, const QString& value) {
  c.fieldByName(field).setAsString(value.toStdString());
}

bool isBlankField(const dbe::Cursor& c, const char* field) {
  return QString::fromStdString(c.fieldByName(field).asString()).trimmed().isEmpty();
}

dbe::Time timeOf(const QTime& t) { return dbe::Time{t.isValid() ? t.msecsSinceStartOfDay() : 0}; }
QTime qtimeOf(const dbe::Field& f) {
  return QTime::fromMSecsSinceStartOfDay(f.isNull() ? 0 : f.asTime().ms);
}

// A radio group: a titled box with one button per item, ids 0..n-1, the first chosen.
QButtonGroup* addRadioGroup(QVBoxLayout* page, const QString& title, const QStringList& items) {
  auto* box = new QGroupBox(title);
  auto* layout = new QVBoxLayout(box);
  auto* group = new QButtonGroup(box);
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i]);
    group->addButton(button, i);
    layout->addWidget(button);
  }
  group->button(0)->setChecked(true);
  page->addWidget(box);
  return group;
}

QStringList textList(const char* const* items, int n) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << text(items[i]);
  return out;
}

// A page with its step line and title; the content goes into the returned layout.
QVBoxLayout* addPage(QStackedWidget* book, const QString& step, const QString& title) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  if (!step.isEmpty()) {
    auto* stepLabel = new QLabel(step);
    QFont f = stepLabel->font();
    f.setBold(true);
    stepLabel->setFont(f);
    layout->addWidget(stepLabel);
  }
  if (!title.isEmpty()) {
    auto* titleLabel = new QLabel(title);
    QFont f = titleLabel->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.6);
    titleLabel->setFont(f);
    titleLabel->setWordWrap(true);
    layout->addWidget(titleLabel);
  }
  book->addWidget(page);
  return layout;
}

QLabel* addNote(QVBoxLayout* page, const QString& note) {
  auto* label = new QLabel(note);
  label->setWordWrap(true);
  page->addWidget(label);
  return label;
}

// The background tile the whole-screen window is papered with.
QPixmap backgroundTile() {
  QPixmap tile(24, 24);
  tile.fill(QColor(0, 64, 96));
  QPainter p(&tile);
  p.setPen(QColor(0, 80, 120));
  p.drawLine(0, 23, 23, 0);
  p.drawLine(0, 11, 11, 0);
  p.drawLine(12, 23, 23, 12);
  return tile;
}

}  // namespace

// ---- the window ------------------------------------------------------------------------------

TfrmQuick::TfrmQuick(dbe::Cursor& tblSettings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), tblSettings_(tblSettings) {
  setWindowTitle(text(kCaption));

  Panel1 = new QFrame(this);
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Raised);
  Panel1->setAutoFillBackground(true);
  Panel1->setFixedSize(kPanelWidth, kPanelHeight);
  auto* panelLayout = new QVBoxLayout(Panel1);

  Notebook1 = new QStackedWidget;
  panelLayout->addWidget(Notebook1, 1);

  // Page 0: welcome.
  QVBoxLayout* p = addPage(Notebook1, QString(), text(kWelcomeTitle));
  addNote(p, text(kWelcomeText));
  addNote(p, text(kBeforeStarting));
  p->addStretch();

  // Page 1: return address.
  p = addPage(Notebook1, text(kStepOne), text(kReturnAddressTitle));
  DBMemo1 = new QPlainTextEdit;
  DBMemo1->setTabChangesFocus(true);
  DBMemo1->setMaximumHeight(140);
  p->addWidget(DBMemo1);
  addNote(p, text(kReturnAddressNote));
  p->addStretch();

  // Page 2: modem.
  p = addPage(Notebook1, text(kStepTwo), text(kModemTitle));
  RGComPort = addRadioGroup(p, text(kModemQuestion), textList(kModemItems, 3));
  p->addStretch();

  // Page 3: location.
  p = addPage(Notebook1, text(kStepThree), text(kLocationTitle));
  RGLoco = addRadioGroup(p, QString(), textList(kLocationItems, 6));
  p->addStretch();

  // Page 4: area code or prefix, zip code.
  p = addPage(Notebook1, text(kStepFour), text(kLocalTitle));
  Label18 = new QLabel(text(kAskAreaCode));
  p->addWidget(Label18);
  EdAreaCode = new QLineEdit;
  EdAreaCode->setMaxLength(kAreaCodeLength);
  EdAreaCode->setMaximumWidth(120);
  p->addWidget(EdAreaCode);
  p->addWidget(new QLabel(text(kAskZip)));
  edZip = new QLineEdit;
  edZip->setMaxLength(kZipLength);
  edZip->setMaximumWidth(120);
  p->addWidget(edZip);
  addNote(p, text(kZipNote));
  p->addStretch();

  // Page 5: word processor.
  p = addPage(Notebook1, text(kStepFive), text(kWordProcTitle));
  rgWordProc = addRadioGroup(p, text(kWordProcQuestion), textList(kWordProcItems, 7));
  p->addStretch();

  // Page 6: sample data.
  p = addPage(Notebook1, text(kStepSix), text(kSampleTitle));
  addNote(p, text(kSampleText));
  p->addStretch();

  // Page 7: closing.
  p = addPage(Notebook1, QString(), QString());
  Label23 = new QLabel;
  {
    QFont f = Label23->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    Label23->setFont(f);
  }
  p->addWidget(Label23);
  addNote(p, text(kHelpNote));
  p->addStretch();

  // Buttons under the pages.
  auto* buttons = new QHBoxLayout;
  BtnBack = new QPushButton(text(kPrevious));
  BtnForward = new QPushButton(text(kNext));
  Panel3 = new QWidget;
  auto* applyRow = new QHBoxLayout(Panel3);
  applyRow->setContentsMargins(0, 0, 0, 0);
  btApply = new QPushButton(text(kApply));
  BtnCancel = new QPushButton(text(kCancel));
  applyRow->addWidget(btApply);
  applyRow->addWidget(BtnCancel);
  buttons->addWidget(BtnBack);
  buttons->addWidget(BtnForward);
  buttons->addStretch();
  buttons->addWidget(Panel3);
  panelLayout->addLayout(buttons);
  for (QPushButton* b : {BtnBack, BtnForward, btApply, BtnCancel}) b->setAutoDefault(false);

  BtnClose = new QPushButton(text(kExit), this);
  BtnClose->setAutoDefault(false);
  BtnClose->adjustSize();

  connect(BtnForward, &QPushButton::clicked, this, &TfrmQuick::BtnForwardClick);
  connect(BtnBack, &QPushButton::clicked, this, &TfrmQuick::BtnBackClick);
  connect(BtnCancel, &QPushButton::clicked, this, &TfrmQuick::BtnCancelClick);
  connect(BtnClose, &QPushButton::clicked, this, &TfrmQuick::BtnCloseClick);
  connect(btApply, &QPushButton::clicked, this, &TfrmQuick::btApplyClick);

  FormCreate();
}

TfrmQuick::~TfrmQuick() = default;

void TfrmQuick::FormCreate() {
  // The return address of the settings row.
  try {
    if (!tblSettings_.isOpen()) tblSettings_.open(dbe::OpenMode::Shared);
    QString address = QString::fromStdString(tblSettings_.fieldByName("ReturnAddress").asString());
    address.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    DBMemo1->setPlainText(address);
  } catch (const dbe::Error&) {
    // Shown empty; Apply reports the table's problem.
  }

  // The whole screen, papered with the tile.
  QPalette pal = palette();
  pal.setBrush(QPalette::Window, QBrush(backgroundTile()));
  setPalette(pal);
  setAutoFillBackground(true);
  QPalette plain = QApplication::palette();
  plain.setBrush(QPalette::Window, QApplication::palette().window());   // not the tile
  Panel1->setPalette(plain);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());

  page_ = 0;
  SetPage();
}

void TfrmQuick::FormShow() { Label23->setText(text(kThanks)); }

void TfrmQuick::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

// Panel1 stays centred, "E&xit" 30 pixels below it, right-aligned with it.
void TfrmQuick::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Panel1->move((width() - Panel1->width()) / 2, (height() - Panel1->height()) / 2);
  const QRect panel = Panel1->geometry();
  BtnClose->move(panel.x() + panel.width() - BtnClose->width(), panel.y() + panel.height() + kExitGap);
}

void TfrmQuick::keyPressEvent(QKeyEvent* event) {
  // Escape cancels only where "&Cancel" is offered.
  if (event->key() == Qt::Key_Escape) {
    if (Panel3->isVisible() && BtnCancel->isEnabled()) BtnCancelClick();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfrmQuick::SetPage() {
  Notebook1->setCurrentIndex(page_);
  TheButtons();
}

void TfrmQuick::TheButtons() {
  const bool last = page_ == kPageCount - 1;
  BtnBack->setEnabled(page_ > 0);
  BtnForward->setEnabled(!last);
  Panel3->setVisible(last);
  BtnForward->setDefault(!last);
  btApply->setDefault(last);
}

void TfrmQuick::BtnForwardClick() {
  if (page_ >= kPageCount - 1) return;
  ++page_;
  if (page_ == 4) {
    const int location = RGLoco->checkedId();
    Label18->setText(text(location == kUnitedStates || location == kCanada ? kAskAreaCode : kAskPrefix));
  }
  SetPage();
  if (page_ == 1) DBMemo1->setFocus();
}

void TfrmQuick::BtnBackClick() {
  if (page_ <= 0) return;
  --page_;
  SetPage();
}

void TfrmQuick::BtnCancelClick() { reject(); }

void TfrmQuick::BtnCloseClick() { applySettings(); }

void TfrmQuick::btApplyClick() { applySettings(); }

void TfrmQuick::reject() {
  if (applying_) return;
  QDialog::reject();
}

// ---- applying --------------------------------------------------------------------------------

// The steps of Apply as the record names them.
namespace step {
const char* const kSettings = "settings";
const char* const kLetters = "letters";
const char* const kDates = "dates";
const char* const kTables = "tables";
}  // namespace step

namespace {

const char* const kNoRecord = "Quick Setup could not begin: its record could not be written in the data folder %1.  %2";
const char* const kAppliedElsewhere =
    "Quick Setup is being applied to the data folder %2 by %1.  Nothing was changed here: the settings, sample "
    "letters and tables are those it puts in place.";
const char* const kNotFinished =
    "Quick Setup could not finish:\n%1\n\nWhat could be done was done and the settings were stored.  Quick "
    "Setup opens again at the next start to finish the rest.";
const char* const kTablesNotRebuilt = "These tables were not rebuilt and stay as they were:\n%1";
const char* const kDatesNotMoved = "The dates of the sample events were not moved: %1";
const char* const kSettingsFileNotWritten = "The settings file %1 was not written: %2";
const char* const kUnfinished = "Quick Setup did not finish the last time: %1.";
const char* const kOpensAgain = "It opens again now to finish.";

QString doneText(const QString& s) {
  if (s == QLatin1String(step::kSettings)) return QStringLiteral("the settings were stored");
  if (s == QLatin1String(step::kLetters)) return QStringLiteral("the sample form letters were put in place");
  if (s == QLatin1String(step::kDates)) return QStringLiteral("the sample event dates were moved");
  return QStringLiteral("the tables were rebuilt");
}
QString notDoneText(const QString& s) {
  if (s == QLatin1String(step::kSettings)) return QStringLiteral("the settings were not stored");
  if (s == QLatin1String(step::kLetters)) return QStringLiteral("the sample form letters were not put in place");
  if (s == QLatin1String(step::kDates)) return QStringLiteral("the sample event dates were not moved");
  return QStringLiteral("the tables were not rebuilt");
}

QStringList stepsOf(const QJsonValue& v) {
  QStringList out;
  for (const QJsonValue& e : v.toArray()) out << e.toString();
  return out;
}

// This user's Quick Setup records left by runs that did not finish: those
// whose program no longer runs, and those this program left earlier.
QList<oprecord::Record> earlierRuns(const QString& dataDir) {
  QList<oprecord::Record> out;
  for (const oprecord::Record& r : oprecord::pending(dataDir, QString::fromLatin1(virgin::kQuickSetupRecordKind)))
    if (r.actionable() && (r.pid == ::getpid() || !oprecord::ownerRunning(r))) out << r;
  return out;
}

}  // namespace

void TfrmQuick::stayOpen() {
  Panel1->setEnabled(true);
  BtnClose->show();
  applying_ = false;
}

// Every step is noted in the record once done; the record goes only when
// all are, and the wizard is called applied only then.
void TfrmQuick::applySettings() {
  if (applying_) return;
  applying_ = true;
  BtnClose->hide();
  Panel1->setEnabled(false);

  const QString dataFolder = common::AliasPath(QString::fromLatin1(globals::kAlias));
  if (dataFolder.isEmpty()) {
    // Nothing below can reach the tables; the settings are stored all the same.
    if (!storeSettings()) return stayOpen();
    saveZipCodeINI();
    utility::ShowErrorBox(text(kNoAlias), this);
    applying_ = false;
    accept();
    return;
  }

  // One program at a time applies Quick Setup to a data folder (two first
  // starts at once): whether another one is at it, and this run's record,
  // are settled under the folder's record lock.
  auto lock = std::make_unique<oprecord::FolderLock>(dataFolder);
  if (!lock->held()) {
    utility::ShowErrorBox(lock->problem() + QStringLiteral("  Quick Setup was not applied: nothing was changed."), this);
    return stayOpen();
  }
  for (const oprecord::Record& r : oprecord::pending(dataFolder, QString::fromLatin1(virgin::kQuickSetupRecordKind))) {
    if (r.pid == ::getpid() || !oprecord::ownerRunning(r)) continue;
    utility::ShowErrorBox(text(kAppliedElsewhere).arg(oprecord::Writer(r), dataFolder), this);
    return stayOpen();
  }

  // What runs cut short before did: the sample dates are moved once.
  const QList<oprecord::Record> earlier = earlierRuns(dataFolder);
  QStringList doneBefore;
  for (const oprecord::Record& r : earlier) doneBefore << stepsOf(r.state.value(QStringLiteral("done")));
  QStringList done;
  if (doneBefore.contains(QLatin1String(step::kDates))) done << QString::fromLatin1(step::kDates);
  const bool lettersBefore = doneBefore.contains(QLatin1String(step::kLetters));

  oprecord::Record record;
  QString why;
  if (!oprecord::begin(dataFolder, QString::fromLatin1(virgin::kQuickSetupRecordKind),
                       {{QStringLiteral("done"), QJsonArray::fromStringList(done)}}, &record, &why)) {
    utility::ShowErrorBox(text(kNoRecord).arg(dataFolder, why), this);
    return stayOpen();
  }
  lock.reset();
  QStringList missing;
  const auto note = [&](const char* s, bool ok) {
    if (ok && !done.contains(QLatin1String(s))) done << QString::fromLatin1(s);
    record.state[QStringLiteral("done")] = QJsonArray::fromStringList(done);
    record.state[QStringLiteral("missing")] = QJsonArray::fromStringList(missing);
    QString notWritten;
    if (!oprecord::update(record, &notWritten)) missing << notWritten;
  };

  if (!storeSettings()) {
    oprecord::finish(record);   // nothing was changed
    return stayOpen();
  }
  const QString zip = saveZipCodeINI();
  if (!zip.isEmpty()) missing << zip;
  note(step::kSettings, zip.isEmpty());
  testpoint::reach("quicky.stored");

  {
    WaitCursor wait;
    db_ = &dbe::Session::instance().databaseAt(dataFolder.toStdString());
    const QString mark = common::JoinPath(sys::programDir(), QLatin1String(kUndistributedMark));
    const int choice = rgWordProc->checkedId();
    // A run cut short while it placed them finishes their rows here.
    QStringList letters;
    if (QFileInfo::exists(mark) || (!earlier.isEmpty() && !lettersBefore))
      letters = TransferFormletters(choice == 0, choice < 3, !QFileInfo::exists(mark));
    missing << letters;
    note(step::kLetters, letters.isEmpty());

    if (!done.contains(QLatin1String(step::kDates))) {
      const QString dates = ResetEventDates();
      if (!dates.isEmpty()) missing << text(kDatesNotMoved).arg(dates);
      note(step::kDates, dates.isEmpty());
    }

    const QStringList tables = doConvert(dataFolder);
    if (!tables.isEmpty()) missing << text(kTablesNotRebuilt).arg(tables.join(QLatin1Char('\n')));
    note(step::kTables, tables.isEmpty());
  }
  applying_ = false;
  if (!missing.isEmpty()) {
    utility::ShowErrorBox(text(kNotFinished).arg(missing.join(QStringLiteral("\n"))), this);
    QDialog::reject();
    return;
  }
  oprecord::finish(record);
  for (const oprecord::Record& r : earlier) oprecord::finish(r);
  accept();
}

// Steps 1-7 of Apply: the answers into the settings row, which is posted.
bool TfrmQuick::storeSettings() {
  try {
    if (!tblSettings_.isOpen()) tblSettings_.open(dbe::OpenMode::Shared);
    if (tblSettings_.state() == dbe::State::Browse) tblSettings_.edit();
    dbe::Cursor& s = tblSettings_;

    QString address = DBMemo1->toPlainText();
    address.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    address.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    setText(s, "ReturnAddress", address);

    s.fieldByName("ComPort").setAsInteger(RGComPort->checkedId());
    s.fieldByName("Tone").setAsBoolean(true);
    s.fieldByName("DialSpeed").setAsInteger(2);
    const int location = RGLoco->checkedId();
    s.fieldByName("FormatWhich").setAsInteger(location);
    setText(s, location > kCanada ? "International" : "AreaCode", EdAreaCode->text());

    const char* zip = "Zip";
    const char* state = "State";
    const char* city = "City";
    if (location == kCanada) {
      zip = "Postcode";
      state = "Province";
    } else if (location == kUnitedKingdom) {
      zip = "Postcode";
      state = "County";
      city = "Town";
    }
    const setctry::CountryLabels oldLabels = setctry::RowLabels(s);
    setText(s, "lblZip", text(zip));
    setText(s, "lblState", text(state));
    setText(s, "lblCity", text(city));
    setText(s, "lblAssistant", QStringLiteral("Assistant"));
    setText(s, "lblCountry", QStringLiteral("Country"));

    const int choice = rgWordProc->checkedId();
    s.fieldByName("WordProc").setAsInteger(choice);
    int status = 0;
    QString program;
    mmglobal::FindWordProcessorExe(choice, status, program);
    setText(s, "WPPath", program);

    const QDateTime now = common::Now();
    s.fieldByName("DateBackup").setAsDate(dbe::Date{utility::dayOfDate(now.date())});
    s.fieldByName("TimeBackup").setAsTime(timeOf(now.time()));
    s.post();
    // The word processor the user picked here is theirs: its program starts
    // without the question one set by another user of the settings asks.
    if (!program.isEmpty()) mmfuncs::RecordOwnWordProcessor(program);
    // The address templates follow the new labels.
    setctry::RenameTemplateTags(s, oldLabels);
    return true;
  } catch (const std::exception& e) {
    try {
      if (tblSettings_.isOpen() && tblSettings_.state() != dbe::State::Browse) tblSettings_.cancel();
    } catch (const std::exception&) {
    }
    ui::showException(e);
    return false;
  }
}

// The zip code the distance and map windows measure from.
QString TfrmQuick::saveZipCodeINI() {
  try {
    sys::WinIniFile ini(utility::SettingsFilePath());
    ini.writeString(QStringLiteral("frmUSMap"), QStringLiteral("Mapzip"), edZip->text());
    return {};
  } catch (const std::exception& e) {
    return text(kSettingsFileNotWritten).arg(utility::SettingsFilePath(), QString::fromStdString(e.what()));
  }
}

// Puts the sample form letters of the chosen word processor into the forms
// folder beside the program, points the first two logical databases without
// a form folder at it, and lists the letters in FILES.DB. The nine delivered
// sources are deleted once the chosen three are copied; when a copy fails
// they stay, so the samples are not lost. After a run that was cut short
// once the sources were gone (`samplesPlacedBefore`), the letters found in
// the forms folder are listed. Returns what could not be done.
QStringList TfrmQuick::TransferFormletters(bool builtIn, bool word, bool samplesPlacedBefore) {
  const QString program = sys::programDir();
  const QString forms = common::JoinPath(program, QLatin1String(kFormsFolder));
  const QString letters = common::JoinPath(program, QLatin1String(kLettersFolder));
  dbe::Database& db = *db_;
  QStringList problems;

  try {
    auto databases = db.table(tables::kDatabase);
    databases->open(dbe::OpenMode::Shared);
    databases->first();
    auto pointAtSamples = [&] {
      if (!isBlankField(*databases, "FormPath")) return false;
      try {
        databases->edit();
        setText(*databases, "FormPath", forms);
        setText(*databases, "LetterPath", letters);
        databases->post();
      } catch (const dbe::Error& e) {
        if (databases->state() != dbe::State::Browse) databases->cancel();
        problems << QStringLiteral("The form and letter folders of the database %1 were not set: %2")
                        .arg(QString::fromStdString(databases->fieldByName("DB").asString()),
                             QString::fromStdString(e.what()));
      }
      return true;
    };
    if (!databases->isEmpty() && pointAtSamples() && databases->next()) pointAtSamples();
  } catch (const std::exception& e) {
    problems << QStringLiteral("The form and letter folders of the sample databases were not set: %1")
                    .arg(QString::fromStdString(e.what()));
  }
  // The form and letter folders are made step by step, each through the
  // folder above it, a link of another user never followed on the way.
  const sys::OpenFolder formFolder = sys::OpenFolder::makePath(QFile::encodeName(forms).toStdString());
  sys::OpenFolder::makePath(QFile::encodeName(letters).toStdString());
  const auto placed = [&formFolder](const QString& name) {
    struct stat st {};
    return formFolder.ok() && formFolder.entryStatus(QFile::encodeName(name).toStdString(), st) &&
           S_ISREG(st.st_mode);
  };

  const QString extension = builtIn ? QStringLiteral(".rtf") : QStringLiteral(".frm");
  std::vector<const SampleLetter*> copied;
  for (const SampleLetter& letter : kSampleLetters) {
    const char* source = builtIn ? letter.builtInSource : word ? letter.wordSource : letter.wordPerfectSource;
    const QString from = common::JoinPath(program, QLatin1String(source));
    // The sample is read as a file of the shared program folder: another
    // user's link put in its place is not followed, and is named.
    QString why;
    const QString to = common::JoinPath(forms, QLatin1String(letter.target) + extension);
    if (utility::CopyFileBlocks(from, to, &why))
      copied.push_back(&letter);
    else if (why.isEmpty())   // read, but the copy could not take its name in the form folder
      problems << QStringLiteral("The sample form letter could not be copied to \"%1\".").arg(to);
    else if (errno != ENOENT)   // a sample not delivered is no fault
      problems << QStringLiteral("The sample form letter %1 was not read: %2.").arg(from, why);
    else if (samplesPlacedBefore && placed(QLatin1String(letter.target) + extension))
      copied.push_back(&letter);   // placed by the run that was cut short
  }
  if (copied.size() == std::size(kSampleLetters)) {
    // The program folder may be shared: the samples go through it, opened once.
    const sys::OpenFolder programFolder = sys::OpenFolder::openFollowing(QFile::encodeName(program).toStdString());
    if (programFolder.ok())
      for (const SampleLetter& letter : kSampleLetters)
        for (const char* source : {letter.builtInSource, letter.wordSource, letter.wordPerfectSource})
          programFolder.removeFile(source);
  }

  try {
    auto files = db.table(tables::kFiles);
    files->open(dbe::OpenMode::Shared);
    const QDateTime now = common::Now();
    for (const SampleLetter* letter : copied) {
      try {
        files->append();
        setText(*files, "Path", forms);
        setText(*files, "Name", QLatin1String(letter->target) + extension);
        files->fieldByName("Kind").setAsInteger(builtIn ? 0 : 1);
        setText(*files, "Description", text(letter->description));
        files->fieldByName("DateCreated").setAsDate(dbe::Date{utility::dayOfDate(now.date())});
        files->fieldByName("TimeCreated").setAsTime(timeOf(now.time()));
        files->post();
      } catch (const dbe::KeyViolation&) {
        // A letter already listed keeps its row.
        if (files->state() != dbe::State::Browse) files->cancel();
      } catch (const dbe::Error& e) {
        if (files->state() != dbe::State::Browse) files->cancel();
        problems << QStringLiteral("The sample form letter %1 was not listed: %2")
                        .arg(QLatin1String(letter->target) + extension, QString::fromStdString(e.what()));
      }
    }
  } catch (const std::exception& e) {
    problems << QStringLiteral("The sample form letters were not listed: %1").arg(QString::fromStdString(e.what()));
  }
  return problems;
}

// Moves the delivered sample events around today: completed ones 3 to 92
// days back, the first five open ones (in contact and kind order) to today,
// later open ones up to 44 days ahead, each at a free time of its new day.
// The rows are visited by their identity, taken before any is moved, so a
// row that moves within the order is re-dated once and none is skipped.
// Returns why the moves were not kept (empty when they were).
QString TfrmQuick::ResetEventDates() {
  std::function<int(int)> random = hooks.random;
  if (!random) {
    auto generator = std::make_shared<std::mt19937>(static_cast<unsigned>(common::Now().toMSecsSinceEpoch()));
    random = [generator](int n) { return std::uniform_int_distribution<int>(0, n - 1)(*generator); };
  }
  try {
    dbe::Database& db = *db_;
    auto events = db.table(tables::kEvent);
    try {
      events->setIndexName("iRecnoType");
    } catch (const dbe::IndexNotFound&) {
      // Without that index the rows are taken in key order.
    }
    events->open(dbe::OpenMode::Shared);
    std::vector<dbe::Bookmark> rows;
    events->first();
    if (!events->isEmpty()) {
      do {
        rows.push_back(events->bookmark());
      } while (events->next());
    }

    // The moves are committed in groups, not one by one.
    dbe::BulkScope bulk = db.bulk(tables::kEvent);
    const QDate today = common::Today();
    int openSeen = 0;
    for (const dbe::Bookmark& row : rows) {
      QCoreApplication::processEvents();
      try {
        events->gotoBookmark(row);
      } catch (const dbe::Error&) {
        continue;   // removed meanwhile
      }
      const dbe::Field& completedField = events->fieldByName("Completed");
      const bool completed = !completedField.isNull() && completedField.asBoolean();
      QDate day;
      if (completed) {
        day = today.addDays(-3 - random(90));
      } else if (openSeen++ < kFirstOpenEventsToday) {
        day = today;
      } else {
        day = today.addDays(random(45));
      }
      try {
        const QString recno = QString::fromStdString(events->fieldByName("Recno").asString());
        const QString kind = QString::fromStdString(events->fieldByName("Type").asString());
        const QTime time = common::FreeEventTime(db, recno, kind, day, qtimeOf(events->fieldByName("EventTime")),
                                                 qtimeOf(events->fieldByName("TimeAdded")));
        events->edit();
        events->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(day)});
        events->fieldByName("EventTime").setAsTime(timeOf(time));
        events->post();
      } catch (const dbe::Error&) {
        // A row that cannot be moved keeps its date.
        if (events->state() != dbe::State::Browse) events->cancel();
      }
    }
    bulk.end();
  } catch (const std::exception& e) {
    return QString::fromStdString(e.what());
  }
  return {};
}

// Rebuilds every table of the data folder from its own structure, except
// the reference tables of map coordinates and event pictures. Each rebuild
// keeps the original until the new table is complete and checked; a table
// that cannot be rebuilt, or whose rebuild would leave rows behind, stays as
// it was, and is named in the list returned ("NAME: why"). The caller's
// cursors are closed meanwhile and opened again after.
//
// The old tables are kept meanwhile in a work folder of this run's own, made
// new (0700) in the data folder opened once and marked in use while the run
// lasts; the engine reaches it through its descriptor, never by its name,
// and it is emptied and removed through the data folder (only while its name
// still is the folder made). Nothing another user put in the data folder is
// taken for it.
QStringList TfrmQuick::doConvert(const QString& dataFolder) {
  const sys::OpenFolder data = sys::OpenFolder::openFollowing(QFile::encodeName(dataFolder).toStdString());
  std::string workName;
  const sys::OpenFolder work =
      data.ok() ? data.makeWorkFolder(kWorkFolderStem + std::to_string(::getpid()) + "-", &workName) : sys::OpenFolder();
  if (!work.ok())
    return {text(kNoWorkFolder).arg(dataFolder, QString::fromLocal8Bit(sys::OpenFolder::whyNotOpened(errno)))};
  QStringList failed;
  const int mark = work.markInUse();
  const std::string workPath = "/proc/self/fd/" + std::to_string(work.fd());

  if (hooks.closeTables) {
    try {
      hooks.closeTables();
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
  try {
    dbe::Database& db = *db_;
    for (const std::string& name : db.tableNames("*.db")) {
      QCoreApplication::processEvents();
      const QString lower = QString::fromStdString(name).toLower();
      if (lower.contains(QLatin1String("latlong")) || lower.contains(QLatin1String("bitmaps"))) continue;
      try {
        const std::string path = db.tablePath(name);
        if (path.empty()) continue;
        // No key-violation or problem table: a rebuild that would reject rows fails instead.
        dbe::Maintenance::rebuild(path, workPath + "/" + name, std::string(), std::string());
      } catch (const std::exception& e) {
        // This table stays as it was; the next one follows.
        failed << QStringLiteral("%1: %2").arg(QString::fromStdString(name), QString::fromStdString(e.what()));
      }
    }
  } catch (const std::exception& e) {
    failed << QString::fromStdString(e.what());
  }
  if (hooks.reopenTables) {
    try {
      hooks.reopenTables();
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
  testpoint::reach("quicky.rebuilt");
  data.removeWorkFolder(workName, work);
  if (mark >= 0) ::close(mark);
  return failed;
}

// ---- entry point -----------------------------------------------------------------------------

namespace quicky {

bool RunQuickSetup(QWidget* parent, dbe::Cursor& tblSettings, const QuickSetupHooks& hooks) {
  auto wizard = std::make_unique<TfrmQuick>(tblSettings, parent);
  wizard->hooks = hooks;
  return wizard->exec() == QDialog::Accepted;
}

interrupted::Outcome DescribeUnfinished(const oprecord::Record& record, const QString& dataDir) {
  // Runs cut short one after another are said once, with the newest: what
  // any of them did is done, and what the newest could not do is named.
  const QList<oprecord::Record> runs = earlierRuns(dataDir);
  QStringList done = stepsOf(record.state.value(QStringLiteral("done")));
  const bool listed =
      std::any_of(runs.begin(), runs.end(), [&](const oprecord::Record& r) { return r.path == record.path; });
  if (listed && runs.back().path != record.path) return {false, QString()};   // said with a newer run
  if (listed)
    for (const oprecord::Record& r : runs) done << stepsOf(r.state.value(QStringLiteral("done")));
  QStringList said;
  for (const char* s : {step::kSettings, step::kLetters, step::kDates, step::kTables})
    said << (done.contains(QLatin1String(s)) ? doneText(QLatin1String(s)) : notDoneText(QLatin1String(s)));
  const QStringList missing = stepsOf(record.state.value(QStringLiteral("missing")));
  QString report = text(kUnfinished).arg(said.join(QStringLiteral(", ")));
  report += missing.isEmpty() ? QStringLiteral("  ") : QLatin1Char('\n') + missing.join(QLatin1Char('\n')) + QLatin1Char('\n');
  return {false, report + text(kOpensAgain)};
}

}  // namespace quicky
