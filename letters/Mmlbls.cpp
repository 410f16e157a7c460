/*
 * Builds the Mailing Labels dialog and runs its label jobs. The user picks laser or tractor feed,
 * which address to print and a label format named in LABELDEF.DB. Merge writes one label per
 * contact in the current contact set, after the filter dialog, into the label data file. It then
 * shows the preview, which prints the run, and may log a history note for each contact. Sheet
 * writes a chosen number of labels for the current contact only. The member labelsWritten carries
 * the count from the file pass to the history pass, and a LabelRunLock is held from writing until
 * the preview ends.
 */
#include "letters/Mmlbls.h"

#include "core/Filterrec.h"
#include "core/ContactScreen.h"
#include "core/MainUtil.h"
#include "core/ScreenFonts.h"
#include "core/Address.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "core/windows/Animate.h"
#include "letters/Insrtlin.h"
#include "letters/Lbldef.h"
#include "letters/Mmfields.h"
#include "letters/Mmfltr.h"
#include "letters/Mmlblprv.h"
#include "letters/Mmwpmrge.h"
#include "letters/mmNxtltr.h"
#include "letters/numlbls.h"
#include "core/windows/pabort.h"
#include "platform/dbe/Dbe.h"
#include "platform/dbe/WalkFields.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"
#include "schedule/Addevent.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace text {
const char* const kCaption = "Mailing Labels";
const char* const kPrinterType = "Printer Type";
const char* const kLaser = "&Laser";
const char* const kTractor = "&Tractor Feed";
const char* const kWhich = "&Which Address:";
const char* const kMailing = "Mailing Address";
const char* const kSecondary = "Secondary Address";
const char* const kSheet = "&Sheet";
const char* const kSheetHint = "Print a sheet of labels to one person";
const char* const kMerge = "&Merge";
const char* const kClose = "Close";
const char* const kHelp = "&Help";
const char* const kNotSelected = "Label not selected.  Select a label before proceeding.";
// These three pieces are joined by TractorFeedNotice and followed by the sheet size it works out.
const char* const kNotice1 = "Notice: You must setup the printer page height to be the same as the ";
const char* const kNotice2 = "label height for proper alignment.  Use the printer's page setup (Properties in the ";
const char* const kNotice3 = "print dialog) to define the printed page height.  The settings are ";
const char* const kNoLabels = "No labels were generated since no contacts were selected.";
const char* const kCannotCreate = "Unable to create Word DBF file";
const char* const kCannotWrite = "Unable to write the label data file; the labels written so far are not printed.";
const char* const kRunning =
    "Another copy of the program is printing mailing labels now.  Try again when its labels are printed.";
const char* const kDataFile = "WRD.DBF";
// The lock file sits in the same folder as the label data file, so every copy of the program
// writing there meets the same lock.
const char* const kLockFile = "WRD.DBF.lock";
const char* const kSection = "Labels";
// The [Labels] keys hold the last printer type button id, address combo index and label list row;
// FormShow reads them and FormClose writes them.
const char* const kLaserKey = "LaserIndex";
const char* const kAddrKey = "AddrIndex";
const char* const kTypeKey = "TypeIndex";
const char* const kWhere = "LABELS";
}  // namespace text

// Topic number handed to ShowProgramHelpTopic by the Help button.
constexpr int kHelpContext = 5176;

using mainutil::tr8;


// A sheet of labels with a pen writing on the first one.
QPixmap labelStrip() {
  // Eight 32-pixel frames side by side; the constructor gives the animation 8 frames of 32 by 32,
  // so these numbers must agree.
  constexpr int size = 32;
  constexpr int frames = 8;
  QPixmap strip(size * frames, size);
  // White matches the transparent colour set on the animation, so the background does not show.
  strip.fill(Qt::white);
  QPainter p(&strip);
  for (int i = 0; i < frames; ++i) {
    const int x = i * size;
    p.setPen(QColor(90, 90, 90));
    p.setBrush(QColor(250, 250, 235));
    p.drawRect(x + 3, 4, 25, 10);
    p.drawRect(x + 3, 18, 25, 10);
    p.setPen(QPen(QColor(30, 60, 160), 1.5));
    // The first line grows 2 pixels a frame (0 at frame 0, 14 at frame 7); the second starts only
    // at frame 4 and grows 3 a frame, e.g. 12 pixels at frame 7.
    p.drawLine(x + 6, 8, x + 6 + i * 2, 8);
    p.drawLine(x + 6, 11, x + 6 + std::max(0, i - 3) * 3, 11);
  }
  return strip;
}


}  // namespace

// ---- rules -----------------------------------------------------------------------------

namespace mmlbls {

// For 10 down and 3 across this gives "10 down 3 across (30 per sheet)"; a 1 by 1 format, or a
// zero count, gets no suffix.
QString LabelsPerSheetText(int down, int across) {
  QString out = QStringLiteral("%1 down %2 across").arg(down).arg(across);
  const int perSheet = down * across;
  if (perSheet > 1) out += QStringLiteral(" (%1 per sheet)").arg(perSheet);
  return out;
}

// Each size is the label plus its gap times the count, with two decimals; e.g. width 2.63,
// horizontal gap 0.12 and 3 across give (2.75) * 3 = "8.25".
QString TractorFeedNotice(double height, double verticalGap, int down, double width, double horizontalGap,
                          int across) {
  return tr8(text::kNotice1) + tr8(text::kNotice2) + tr8(text::kNotice3) +
         QString::asprintf("%2.2f", (height + verticalGap) * down) + QStringLiteral(" height by ") +
         QString::asprintf("%2.2f", (width + horizontalGap) * across) + QStringLiteral(" width (inches)");
}

// The label data file is WRD.DBF in the folder that the program's alias points to.
QString LabelDataFilePath() { return common::JoinPath(common::AliasPath(tr8(globals::kAlias)), tr8(text::kDataFile)); }

// The stored address field is used unless it is blank. A blank one is rebuilt from the contact's
// separate address fields when the settings row is open. A null or closed settings row returns the
// blank text as it is.
QString LabelAddress(const dbe::Cursor& contact, const char* field, const dbe::Cursor* settingsRow) {
  const QString address = mainutil::fieldText(contact, field);
  if (!utility::IsBlankText(address) || !settingsRow || !settingsRow->isOpen()) return address;
  const common::AddressSettings settings = common::AddressSettings::read(*settingsRow);
  const common::AddressValues values = common::ContactAddressValues(contact);
  return common::RenderAddress(settings, values, common::ChooseAddressFormat(settings, values));
}

bool AppendContactLabel(const dbe::Cursor& contact, const char* field, const QString& comment, int position,
                        const dbe::Cursor* settingsRow) {
  // Merge fields are filled from this contact only when a comment was given.
  const QString merged = comment.isEmpty() ? comment : mmfields::ReplaceMergeFields(&contact, comment);
  return AppendLabelDataRow(LabelAddress(contact, field, settingsRow), merged, position);
}

// Walks the whole cursor from its first row and returns the count written. step gets the count so
// far before each contact, and a false answer stops the walk with that count. The first row that
// fails to append returns -1.
int AppendContactLabels(dbe::Cursor& contacts, const char* field, const QString& comment, int position,
                        const dbe::Cursor* settingsRow, const std::function<bool(int)>& step) {
  // Only the fields the labels need are read: the comment's merge fields, the address field and,
  // when an address may be rebuilt, the contact's address fields.
  std::vector<std::string> read = mmfields::MergeFieldsRead(comment);
  read.emplace_back(field);
  // A blank address is made from the contact's fields.
  if (settingsRow && settingsRow->isOpen())
    for (const std::string& f : common::ContactAddressFields()) read.push_back(f);
  const dbe::WalkFieldsScope fields(contacts, std::move(read));
  const dbe::ReadAheadScope ahead(contacts, 256);
  int written = 0;
  for (contacts.first(); !contacts.eof(); contacts.next()) {
    if (!step(written)) break;
    if (!AppendContactLabel(contacts, field, comment, position, settingsRow)) return -1;
    ++written;
  }
  return written;
}

LabelRunLock::LabelRunLock() = default;
// The lock ends when the object leaves scope, whichever way the caller returns.
LabelRunLock::~LabelRunLock() { release(); }

// Returns false only when another run holds the lock, after telling the user. Every other failure
// returns true without a lock, and the run goes on.
bool LabelRunLock::acquire(QWidget* parent) {
  // Dropping any lock already held keeps a second acquire from leaving a descriptor open.
  release();
  // The lock file is reached through the data folder opened once, and only a
  // regular file with one name is locked: anything else at its name (a
  // folder, a link, a pipe, a second name of some other file), as another
  // user of a shared folder may put there, is moved aside and the lock made
  // anew. The lock is an open-file-description lock: every program on the
  // folder sees it, and it goes with the process however it ends. A folder
  // where no lock can be made is left to the label data file's own creation
  // to report.
  const sys::OpenFolder data =
      sys::OpenFolder::openFollowing(QFile::encodeName(common::AliasPath(tr8(globals::kAlias))).toStdString());
  // A data folder that cannot be opened lets the run go on unlocked.
  if (!data.ok()) return true;
  const std::string name = text::kLockFile;
  // At most 10 tries, each retry following a move-aside or a file changed between checks; after
  // that the run goes on unlocked.
  for (int attempt = 0; attempt < 10; ++attempt) {
    struct stat st {};
    if (data.entryStatus(name, st) && (!S_ISREG(st.st_mode) || st.st_nlink > 1)) {
      if (!data.moveAside(name)) return true;
      continue;
    }
    // O_NOFOLLOW makes a link at the name fail with ELOOP, and O_NONBLOCK keeps the open from
    // waiting on a pipe. O_CLOEXEC keeps the descriptor, and so the lock, out of programs started
    // from here.
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = ::openat(data.fd(), name.c_str(), O_RDWR | O_CREAT | kFlags, 0666);
    // Another user's lock file this user may only read (made under a umask
    // that keeps the group out) is still locked here: a read lock, taken
    // only while no run holds it, stands in the way of every other run.
    const bool writable = fd >= 0;
    // Only a permission refusal is retried read-only; fd then holds a descriptor that cannot take
    // a write lock.
    if (fd < 0 && errno == EACCES) fd = ::openat(data.fd(), name.c_str(), O_RDONLY | kFlags);
    if (fd < 0) {
      // ELOOP or ENXIO means a link or a special file took the name, so it is moved aside and the
      // loop tries again; other errors go on unlocked.
      if ((errno == ELOOP || errno == ENXIO) && data.moveAside(name)) continue;
      return true;
    }
    // The opened file itself is checked, since the name may have changed between the status check
    // and the open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
      ::close(fd);
      continue;
    }
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // A read-only descriptor cannot take a write lock, so it first asks whether any other lock
    // would block a writer. A failed query also counts as held.
    const bool held = !writable && (::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK);
    fl = {};
    // A writable descriptor takes a write lock; a read-only one takes a read lock, which still
    // keeps every writer out.
    fl.l_type = writable ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    if (held || ::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
      // A held lock is reported as EAGAIN, so it takes the same "already running" path as a
      // refused set.
      const int err = held ? EAGAIN : errno;
      ::close(fd);
      // Only a lock conflict (EAGAIN or EACCES) stops the run; other fcntl failures go on
      // unlocked.
      if (err != EAGAIN && err != EACCES) return true;
      utility::ShowErrorBox(tr8(text::kRunning), parent);
      return false;
    }
    // Locked: only while the name still is that file.
    if (!data.entryIs(name, fd)) {
      ::close(fd);
      continue;
    }
    // The descriptor stays open, and so locked, until release or destruction.
    fd_ = fd;
    return true;
  }
  return true;
}

void LabelRunLock::release() {
  if (fd_ >= 0) ::close(fd_);   // the lock goes with the descriptor
  // -1 marks "no lock", so release may be called any number of times.
  fd_ = -1;
}

}  // namespace mmlbls

// ---- the window ------------------------------------------------------------------------

TfrmMMLabels::TfrmMMLabels(ContactScreen& main, QWidget* parent) : QDialog(parent), main_(main) {
  setObjectName(QStringLiteral("frmMMLabels"));
  setWindowTitle(tr8(text::kCaption));
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* type = new QGroupBox(tr8(text::kPrinterType), this);
  type->setObjectName(QStringLiteral("RGPType"));
  auto* typeRow = new QHBoxLayout(type);
  RGPType = new QButtonGroup(this);
  // The button ids 0 (laser) and 1 (tractor) are what RGPTypeClick, CheckLabelSelection and the
  // LaserIndex key rely on.
  const char* types[] = {text::kLaser, text::kTractor};
  for (int i = 0; i < 2; ++i) {
    auto* r = new QRadioButton(tr8(types[i]), type);
    RGPType->addButton(r, i);
    typeRow->addWidget(r);
  }
  left->addWidget(type);
  auto* which = new QLabel(tr8(text::kWhich), this);
  cbWhich = new QComboBox(this);
  cbWhich->setObjectName(QStringLiteral("cbWhich"));
  cbWhich->addItems({tr8(text::kMailing), tr8(text::kSecondary)});
  which->setBuddy(cbWhich);
  left->addWidget(which);
  left->addWidget(cbWhich);
  LBLabelType = new QListWidget(this);
  LBLabelType->setObjectName(QStringLiteral("LBLabelType"));
  LBLabelType->setMinimumWidth(300);
  left->addWidget(LBLabelType, 1);
  layout->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  auto button = [this](const char* caption, const char* name) {
    auto* b = new QPushButton(tr8(caption), this);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
  };
  btSheet = button(text::kSheet, "btSheet");
  btSheet->setToolTip(tr8(text::kSheetHint));
  // Merge is the default button, so Enter starts a merge; the other buttons are not auto-default.
  btOK = button(text::kMerge, "btOK");
  btOK->setDefault(true);
  BtnCancel = button(text::kClose, "BtnCancel");
  btHelp = button(text::kHelp, "btHelp");
  for (QPushButton* b : {btSheet, btOK, BtnCancel, btHelp}) right->addWidget(b);
  right->addStretch(1);
  aniLabel = new TAnimated(this);
  aniLabel->setObjectName(QStringLiteral("aniLabel"));
  aniLabel->setBitMap(labelStrip());
  aniLabel->setFrameCount(8);
  aniLabel->setFixedSize(32, 32);
  aniLabel->setTransparentColor(Qt::white);
  aniLabel->setInterval(300);
  aniLabel->setLoop(true);
  PlayOrStopOnClick(aniLabel);
  right->addWidget(aniLabel, 0, Qt::AlignHCenter);
  layout->addLayout(right);

  // The hidden edit carries the label description from the description dialog into the history
  // note's summary.
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->hide();

  // Changing the printer type refills the list with the formats for that feed type.
  connect(RGPType, &QButtonGroup::idClicked, this, [this] { RGPTypeClick(); });
  // Double-clicking a format starts a merge as Merge does.
  connect(LBLabelType, &QListWidget::itemDoubleClicked, this, [this] { btOKClick(); });
  connect(btOK, &QPushButton::clicked, this, &TfrmMMLabels::btOKClick);
  connect(btSheet, &QPushButton::clicked, this, &TfrmMMLabels::btSheetClick);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, &TfrmMMLabels::btHelpClick);
  setFixedSize(sizeHint());
}

TfrmMMLabels::~TfrmMMLabels() = default;

// FormShow runs on the first show only, so showing the dialog again keeps the user's choices.
void TfrmMMLabels::showEvent(QShowEvent* event) {
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
  QDialog::showEvent(event);
}

// The saved choices are restored in order: first the type button, then the list refilled for that
// type, then the address and the list row. Any saved index out of range falls back to 0, and an
// empty list gets no row.
void TfrmMMLabels::FormShow() {
  aniLabel->setPlay(AnimationsEnabled());
  FillLabelBox(false);
  btOK->setEnabled(true);
  LBLabelType->setEnabled(true);
  const sys::WinIniFile ini(utility::SettingsFilePath());
  const int laser = ini.readInteger(tr8(text::kSection), tr8(text::kLaserKey), 0);
  const int addr = ini.readInteger(tr8(text::kSection), tr8(text::kAddrKey), 0);
  const int type = ini.readInteger(tr8(text::kSection), tr8(text::kTypeKey), 0);
  // A saved id with no button gives null, so the laser button is checked instead.
  QAbstractButton* typeButton = RGPType->button(laser);
  (typeButton ? typeButton : RGPType->button(0))->setChecked(true);
  RGPTypeClick();
  cbWhich->setCurrentIndex(addr >= 0 && addr < cbWhich->count() ? addr : 0);
  if (LBLabelType->count() > 0) LBLabelType->setCurrentRow(type >= 0 && type < LBLabelType->count() ? type : 0);
}

// Id 1, tractor feed, lists the continuous-feed formats; any other id, including -1 for none
// checked, lists the rest.
void TfrmMMLabels::RGPTypeClick() { FillLabelBox(RGPType->checkedId() == 1); }

void TfrmMMLabels::FillLabelBox(bool continuousFeed) {
  LBLabelType->clear();
  try {
    auto table = OpenLabelDefinitions();
    for (table->first(); !table->eof(); table->next()) {
      const dbe::Field& feed = table->fieldByName("Continuous Feed");
      // A null Continuous Feed counts as not continuous.
      if ((!feed.isNull() && feed.asBoolean()) == continuousFeed)
        LBLabelType->addItem(QString::fromStdString(table->fieldByName("Label Name").asString()));
    }
  } catch (const std::exception& e) {
    // An error while reading leaves the list with the names added before it.
    ui::showException(e);
  }
}

void TfrmMMLabels::FormClose() {
  aniLabel->setPlay(false);
  try {
    sys::WinIniFile ini(utility::SettingsFilePath());
    // checkedId is -1 when no button is checked, stored as 0. currentRow may be stored as -1,
    // which FormShow turns back into row 0.
    ini.writeInteger(tr8(text::kSection), tr8(text::kLaserKey), std::max(0, RGPType->checkedId()));
    ini.writeInteger(tr8(text::kSection), tr8(text::kAddrKey), cbWhich->currentIndex());
    ini.writeInteger(tr8(text::kSection), tr8(text::kTypeKey), LBLabelType->currentRow());
  } catch (const std::exception&) {
  }
}

// Every accept and reject passes here, the Close button included, so the choices are saved however
// the dialog ends.
void TfrmMMLabels::done(int result) {
  FormClose();
  QDialog::done(result);
}

void TfrmMMLabels::btHelpClick() { utility::ShowProgramHelpTopic(kHelpContext); }

// A current row that is not selected counts as no choice. A name not found in LABELDEF.DB still
// passes, and so does a read error after it is shown. Tractor feed shows the page-size notice and
// then goes on.
bool TfrmMMLabels::CheckLabelSelection() {
  QListWidgetItem* item = LBLabelType->currentItem();
  if (!item || !item->isSelected()) {
    utility::ShowErrorBox(tr8(text::kNotSelected), this);
    return false;
  }
  try {
    auto table = OpenLabelDefinitions();
    if (!table->findKey({dbe::Value(item->text().toStdString())})) return true;
    // A format whose sizes or counts no sheet holds goes no further.
    const QString problem = LabelRowProblem(*table);
    if (!problem.isEmpty()) {
      utility::ShowErrorBox(problem, this);
      return false;
    }
    if (RGPType->checkedId() == 1) {
      auto number = [&](const char* f) { return table->fieldByName(f).asFloat(); };
      const QString notice =
          mmlbls::TractorFeedNotice(number("Height"), number("Vertical Gap"),
                                    static_cast<int>(table->fieldByName("Down").asInteger()), number("Width"),
                                    number("Horizontal Gap"), static_cast<int>(table->fieldByName("Across").asInteger()));
      utility::ShowInfoBox(notice, this);
    }
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  return true;
}

// Combo index 1 picks the secondary address; any other index picks the mailing address.
const char* TfrmMMLabels::addressField() const { return cbWhich->currentIndex() == 1 ? "SecondAddr" : "MailAddr"; }

// The outputs are cleared first, so a cancelled dialog leaves no comment at position 0. Callers go
// on either way.
bool TfrmMMLabels::askComment(QString& comment, int& position) {
  comment.clear();
  position = 0;
  TfrmInsertLine ask(this);
  ApplyScreenFonts(&ask, main_.screenFonts, FormShowHint(main_.screenWindow()));
  if (ask.exec() != QDialog::Accepted) return false;
  comment = ask.Edit1->text();
  position = ask.commentPosition;
  return true;
}

// True only when the preview was accepted, which the preview does when the labels were printed.
bool TfrmMMLabels::preview(const QString& comment, int position) {
  TfrmLabelPreview prv(main_.tblSettings.get(), this);
  ApplyScreenFonts(&prv, main_.screenFonts, FormShowHint(main_.screenWindow()));
  prv.labelName = LBLabelType->currentItem() ? LBLabelType->currentItem()->text() : QString();
  // A comment before the first line moves the contact's name to line 2.
  prv.nameLine = !comment.isEmpty() && position == mmwpmrge::BeforeFirst ? 1 : 0;
  return prv.exec() == QDialog::Accepted;
}

void TfrmMMLabels::btOKClick() {
  if (!main_.tblContact || !main_.tblContact->isOpen()) return;
  if (!CheckLabelSelection()) return;
  // The filter in force before the filter dialog is kept so it can be put back when the merge
  // ends.
  const filterstruct* filter = main_.currentFilter;
  const QString activeFilter = filter && filter->active ? filter->filterName : QString();
  {
    TfrmMMFilter ask(main_, this);
    ApplyScreenFonts(&ask, main_.screenFonts, FormShowHint(main_.screenWindow()));
    if (ask.exec() != QDialog::Accepted) return;
  }
  aniLabel->setPlay(false);
  const char* field = addressField();
  Edit1->clear();
  bool logHistory = false;
  {
    TfrmMMLabelDescription ask(this);
    ApplyScreenFonts(&ask, main_.screenFonts, FormShowHint(main_.screenWindow()));
    ask.Edit1->setText(cbWhich->currentText());
    const int answer = ask.exec();
    // Cancel ends the merge. OK keeps the description and turns on the history notes. Any other
    // answer merges without notes.
    if (answer == TfrmMMLabelDescription::kCancel) return;
    if (answer == TfrmMMLabelDescription::kOk) {
      Edit1->setText(ask.Edit1->text());
      logHistory = true;
    }
  }
  QString comment;
  int position = 0;
  askComment(comment, position);

  // The lock covers writing and the preview, so no other copy rewrites the data file while this
  // run prints.
  mmlbls::LabelRunLock lock;
  if (lock.acquire(this)) {
    const QString fileName = mmlbls::LabelDataFilePath();
    // -1 stays when the file is not written, 0 means no contact was written, and above 0 is the
    // count.
    labelsWritten = -1;   // stays below 0 when the file is not written
    createWordDBFFile(fileName, false, field, comment, position, true, false, 0);
    if (labelsWritten == 0) {
      utility::ShowErrorBox(tr8(text::kNoLabels), this);
    } else if (labelsWritten > 0) {
      const bool printed = preview(comment, position);
      // The lock is dropped before the history pass, which only reads contacts and writes notes.
      lock.release();
      // The second call writes no file; it logs the labelsWritten contacts the first pass wrote.
      if (printed && logHistory) createWordDBFFile(fileName, true, field, QString(), 0, false, false, 0);
    }
    // Later readers see the count or 0, never the -1 marker.
    labelsWritten = std::max(0, labelsWritten);
  }

  // The earlier filter is turned back on; with none before, a filter left by the filter dialog is
  // turned off.
  if (!activeFilter.isEmpty())
    main_.turnOnFilter(activeFilter);
  else if (main_.currentFilter && !main_.currentFilter->filterName.isEmpty())
    main_.turnOffFilter();
}

void TfrmMMLabels::btSheetClick() {
  if (!main_.tblContact || !main_.tblContact->isOpen()) return;
  if (!CheckLabelSelection()) return;
  aniLabel->setPlay(false);
  const char* field = addressField();
  QString name;
  int down = 0, across = 0;
  try {
    auto table = OpenLabelDefinitions();
    // currentItem is not null here, since CheckLabelSelection required a selected row.
    if (table->findKey({dbe::Value(LBLabelType->currentItem()->text().toStdString())})) {
      name = QString::fromStdString(table->fieldByName("Label Name").asString());
      down = static_cast<int>(table->fieldByName("Down").asInteger());
      across = static_cast<int>(table->fieldByName("Across").asInteger());
    }
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  int count = 0;
  {
    TfrmNumLabels ask(this);
    ApplyScreenFonts(&ask, main_.screenFonts, FormShowHint(main_.screenWindow()));
    ask.lblFormat->setText(name);
    ask.lblsPerSheet->setText(mmlbls::LabelsPerSheetText(down, across));
    // The count starts at one full sheet, e.g. 10 down 3 across gives 30.
    ask.num->setValue(down * across);
    if (ask.exec() == QDialog::Accepted) count = ask.num->value();
  }
  // A cancelled dialog or a count of 0 writes nothing.
  if (count <= 0) return;
  QString comment;
  int position = 0;
  askComment(comment, position);
  mmlbls::LabelRunLock lock;
  if (!lock.acquire(this)) return;
  labelsWritten = -1;
  createWordDBFFile(mmlbls::LabelDataFilePath(), false, field, comment, position, true, true, count);
  // This path logs no history; the preview opens only when the write did not fail.
  if (labelsWritten >= 0) preview(comment, position);
  labelsWritten = std::max(0, labelsWritten);
}

// writeFile false skips creating, filling and closing the file and only logs history. oneContact
// writes copies labels for the current contact. Otherwise every contact in the cursor is walked.
// Any failure sets labelsWritten to -1 and shows one message.
void TfrmMMLabels::createWordDBFFile(const QString& fileName, bool logHistory, const char* field,
                                     const QString& comment, int commentPosition, bool writeFile, bool oneContact,
                                     int copies) {
  if (writeFile && !CreateLabelDataFile(fileName)) {
    utility::ShowErrorBox(tr8(text::kCannotCreate), this);
    return;
  }
  dbe::Cursor& contacts = *main_.tblContact;
  bool failed = false;
  auto append = [&] {
    if (!mmlbls::AppendContactLabel(contacts, field, comment, commentPosition, main_.tblSettings.get())) failed = true;
  };
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (oneContact) {
    for (int i = 0; i < copies && !failed; ++i) append();
    // The single-contact run counts as 1 written, so callers go on to the preview.
    if (!failed) labelsWritten = copies > 0 ? 1 : 0;
  } else {
    // The history pass notes exactly the contacts the file pass walked.
    const int toLog = logHistory ? std::max(0, labelsWritten) : 0;
    mmnxtltr::LetterLog log;
    log.summary = Edit1->text();
    log.where = log.templateName = tr8(text::kWhere);
    log.labelNotes = true;
    // Both walks move the cursor; the bookmark brings the user back to the contact they were on.
    const dbe::Bookmark at = contacts.bookmark();
    // The abort window is shown only while the file is written.
    TfrmAbort* abort = writeFile ? AbortWindow(this) : nullptr;
    try {
      mainutil::ControlsOff off(contacts);
      if (writeFile) {
        abort->show();
        ui::PumpTimer pump;
        const int written = mmlbls::AppendContactLabels(contacts, field, comment, commentPosition,
                                                        main_.tblSettings.get(), [&](int walked) {
                                                          if (pump.due()) {
                                                            abort->Panel1->setText(QString::number(walked));
                                                            ui::processMessages();
                                                          }
                                                          // Asking to abort stops the walk and keeps the
                                                          // labels already written.
                                                          return !TfrmAbort::abortRequested();
                                                        });
        if (written < 0) failed = true;
        else labelsWritten = written;
      }
      if (logHistory) {
        const dbe::WalkFieldsScope fields(contacts, {"Recno"});
        const dbe::ReadAheadScope ahead(contacts, 256);
        for (contacts.first(); !contacts.eof() && static_cast<int>(log.recnos.size()) < toLog; contacts.next())
          log.recnos.push_back(contacts.fieldByName("Recno").asString());
      }
      // The notes go in as one unit once the walk has found them all.
      if (logHistory && main_.tblEvent && mmnxtltr::LogLetters(main_.tblEvent->database(), log, this) &&
          main_.addEventHandovers().refreshEventGrid)
        main_.addEventHandovers().refreshEventGrid();
    } catch (const std::exception& e) {
      // The wait cursor is lifted around the message and then set again, so the restore at the end
      // stays balanced.
      QApplication::restoreOverrideCursor();
      ui::showException(e);
      QApplication::setOverrideCursor(Qt::WaitCursor);
      // An error in the history pass alone does not mark the written file as failed.
      if (writeFile) failed = true;
    }
    if (abort) abort->hide();
    try {
      if (at.valid()) contacts.gotoBookmark(at);
    } catch (const std::exception&) {
    }
  }
  QApplication::restoreOverrideCursor();
  // The file is closed even after a failure, and a failed close counts as a failed write.
  if (writeFile && !CloseLabelDataFile()) failed = true;
  if (failed) {
    // -1 tells the callers not to open the preview.
    labelsWritten = -1;
    utility::ShowErrorBox(tr8(text::kCannotWrite), this);
  }
}

// ---- the main window's command ---------------------------------------------------------

void ShowMailingLabels(ContactScreen& main) {
  if (!main.tblContact || !main.tblContact->isOpen()) return;
  // An edit that cannot be posted keeps the window from opening.
  if (!mainutil::PostPendingEdit(*main.tblContact)) return;
  dbe::Bookmark at;
  try {
    at = main.tblContact->bookmark();
  } catch (const std::exception&) {
  }
  // Contact change tracking is off while the window's walks and filters move the cursor, and it is
  // turned back on once the window is gone.
  main.trackContactChanges = false;
  {
    TfrmMMLabels window(main, main.screenWindow());
    ApplyScreenFonts(&window, main.screenFonts, FormShowHint(main.screenWindow()));
    window.exec();
  }
  main.trackContactChanges = true;
  try {
    // The main window goes back to the contact that was current before the window opened.
    if (at.valid()) main.tblContact->gotoBookmark(at);
  } catch (const std::exception&) {
  }
}
