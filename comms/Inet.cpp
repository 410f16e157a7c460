/*
 * Runs the favourite web sites list over the INET.DB table and holds the rules that turn an entry
 * into an address. A launch folds the entry's Command lines and merges each marker value through
 * webValue. When the entry asks for it, the result goes through the editable preview; then the
 * shortcut file is written, and only after that is the desktop asked to open the address. Add and
 * Edit share one editor bound to the list's data source, so the editor works on the row the grid
 * stands on. The table is opened on first show and detached from the data source before the window
 * goes.
 */
#include "comms/Inet.h"

#include "core/ContactScreen.h"
#include "core/MainUtil.h"
#include "core/ScreenFonts.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/WinPlace.h"
#include "letters/Mmfields.h"
#include "letters/Mmglobal.h"
#include "platform/dbe/Dbe.h"
#include "platform/sys/Launch.h"
#include "platform/sys/Paths.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbGrid.h"
#include "platform/sys/SaveFile.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QFile>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

namespace text {
const char* const kCaption = "Select an internet web site";
const char* const kStatus = "Double click to launch";
const char* const kEditCaption = "Edit web command before launching browser";
const char* const kCannotOpenBrowser = "Couldn't open web browser to browse";
const char* const kReallyDelete = "Really delete?";
const char* const kCannotOpenTable = "Could not open the database - %1";
const char* const kTableName = "inet.db";
}  // namespace text

constexpr int kHelpContext = 5357;
constexpr int kButtonGap = 6;

using mainutil::fieldText;
using mainutil::tr8;

// The value of one marker: cut, blanks replaced, cut again, and every
// character but the substitute's percent-encoded.
QString webValue(const QString& value, const QString& substitute) {
  // The value is cut to kValueRoom code units first. `length` then caps the output at kValueRoom
  // characters, counted after blanks become the substitute, so a long substitute can shorten the
  // value further.
  const QString cut = value.left(inet::kValueRoom);
  QString out;
  int length = 0;   // characters of the substituted value taken so far
  auto take = [&](QStringView piece, bool encode) {
    // Each pass of the loop counts one character. A surrogate pair is taken whole as one
    // character, so percent-encoding never splits it.
    for (qsizetype i = 0; i < piece.size() && length < inet::kValueRoom; ++i, ++length) {
      QStringView ch = piece.mid(i, 1);
      if (piece[i].isHighSurrogate() && i + 1 < piece.size()) ch = piece.mid(i++, 2);
      // Only the value's own characters are encoded; the substitute goes in as typed. Example:
      // "New York & Co" with substitute "+" gives "New+York+%26+Co", so the ampersand cannot start
      // a new parameter.
      out += encode ? QString::fromLatin1(QUrl::toPercentEncoding(ch.toString())) : ch.toString();
    }
  };
  for (qsizetype i = 0; i < cut.size() && length < inet::kValueRoom; ++i) {
    if (cut[i] == QLatin1Char(' ')) {
      take(substitute, false);
    } else if (cut[i].isHighSurrogate() && i + 1 < cut.size()) {
      take(QStringView(cut).mid(i++, 2), true);
    } else {
      take(QStringView(cut).mid(i, 1), true);
    }
  }
  return out;
}

}  // namespace

// ---- rules ---------------------------------------------------------------------

namespace inet {

QString ReplaceBlanks(const QString& text, const QString& substitute) {
  QString out = text;
  return out.replace(QLatin1Char(' '), substitute);
}

QString JoinLines(const QString& memo) {
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  return memo.split(lineEnd).join(QString());
}

QString MergeWebCommandFields(const dbe::Cursor* contact, const QString& text, const QString& substitute) {
  // The callback is asked for each marker by name. Text outside the markers stays exactly as
  // written; only the merged values pass through webValue.
  return mmfields::ReplaceMergeMarkers(text, [contact, &substitute](const QString& name) {
    return webValue(mmfields::MergeFieldValue(contact, name), substitute);
  });
}

QString FoldWebCommand(const dbe::Cursor* contact, const QString& memo, const QString& substitute) {
  return MergeWebCommandFields(contact, JoinLines(memo), substitute);
}

QString WebSubstitute(const dbe::Cursor& row) {
  const dbe::Field* opt1 = row.findField("Opt1");
  // A missing or null Opt1 counts as off. The substitute is then empty, so blanks in merged values
  // are dropped.
  const bool use = opt1 && !opt1->isNull() && opt1->asBoolean();
  return use ? fieldText(row, "Space") : QString();
}

QString ShortcutFilePath() { return utility::PathAndName(sys::programDir(), QStringLiteral("BOOBOO.URL")); }

bool WriteShortcutFile(const QString& url, QString* error) {
  const QString path = ShortcutFilePath();
  sys::SaveFile file(path);
  const QByteArray text = "[InternetShortcut]\r\nURL=" + url.toUtf8() + "\r\n";
  // The merged command may carry a contact's details: the user's eyes only.
  QString why;
  // Owner-only permissions are set before the file is opened and written. The chain stops at the
  // first step that fails, leaving that step's reason in `why`, or the file's own error string
  // when it gave none.
  const bool ok = file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) && sys::openWhole(file, &why) &&
                  sys::writeWhole(file, text, &why) && sys::commitWhole(file, &why);
  if (!ok && error)
    *error = QStringLiteral("Cannot write the Internet shortcut %1: %2").arg(path, why.isEmpty() ? file.errorString() : why);
  return ok;
}

Launch OpenWebCommand(const QString& url, QString* why) {
  if (why) why->clear();
  const QString command = url.trimmed();
  if (command.isEmpty()) return Launch::Nothing;
  return sys::openDesktopUrl(QUrl(command, QUrl::TolerantMode), why) ? Launch::Opened : Launch::Refused;
}

}  // namespace inet

// ---- list window ---------------------------------------------------------------

TfrmInet::TfrmInet(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmInet"));
  setWindowTitle(tr8(text::kCaption));
  dsInet = new ui::data::DataSource(this);

  wwDBGrid1 = new ui::data::DbGrid(this);
  wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
  wwDBGrid1->setReadOnly(true);
  wwDBGrid1->setWordWrap(true);

  Panel1 = new QWidget(this);
  auto* buttons = new QHBoxLayout(Panel1);
  buttons->setContentsMargins(0, 0, kButtonGap, 0);
  buttons->setSpacing(kButtonGap);
  buttons->addStretch(1);
  auto button = [this, buttons](const char* caption, const char* name) {
    auto* b = new QPushButton(tr8(caption), Panel1);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  btGo = button("Go", "btGo");
  btAdd = button("Add", "btAdd");
  btDel = button("Del", "btDel");
  btEdit = button("Edit", "btEdit");
  btClose = button("Close", "btClose");
  btHelp = button("Help", "btHelp");
  btGo->setDefault(true);

  StatusBar1 = new QLabel(tr8(text::kStatus), this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

  auto* outer = new QVBoxLayout(this);
  outer->addWidget(wwDBGrid1, 1);
  outer->addWidget(Panel1);
  outer->addWidget(StatusBar1);
  setMinimumSize(420, 200);
  resize(760, 320);

  WinPlace1 = new TWinPlace(this);
  WinPlace1->IniFileName = utility::SettingsFilePath();
  WinPlace1->Section = QStringLiteral("frmNote");
  WinPlace1->Identifier = QStringLiteral("frmNote");

  connect(btGo, &QPushButton::clicked, this, &TfrmInet::launchit);
  connect(wwDBGrid1, &QAbstractItemView::doubleClicked, this, [this] { launchit(); });
  connect(btAdd, &QPushButton::clicked, this, &TfrmInet::btAddClick);
  connect(btEdit, &QPushButton::clicked, this, &TfrmInet::btEditClick);
  connect(btDel, &QPushButton::clicked, this, &TfrmInet::btDelClick);
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(btHelp, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpContext); });
  setProperty("helpContext", kHelpContext);
}

TfrmInet::~TfrmInet() {
  // The data source is a child of the dialog and outlives tblInet, which is destroyed with the
  // members after this body. Detaching first keeps the data source from pointing at a freed
  // cursor.
  dsInet->setCursor(nullptr);
  try {
    WinPlace1->SavePlacement();
  } catch (const std::exception&) {
  }
}

void TfrmInet::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TfrmInet::FormShow() {
  try {
    tblInet = dbe::Session::instance().database(globals::kAlias).table(tables::kInet);
    tblInet->open();
    dsInet->setCursor(tblInet.get());
    wwDBGrid1->setDataSource(dsInet);
    wwDBGrid1->setColumns({{QStringLiteral("Description"), QString(), 60, true},
                           {QStringLiteral("Command"), QString(), 71, true}});
    wwDBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Wide enough for both columns where the screen allows.
    const int wanted = wwDBGrid1->charsToPixels(60 + 71) + 60;
    // Example: 131 characters at 7 pixels are 917 pixels, plus 60 gives 977. On a 1024-wide screen
    // room is 984, so the width becomes 977 unless the window is already wider. With no screen,
    // the wanted width is used.
    const int room = screen() ? screen()->availableGeometry().width() - 40 : wanted;
    resize(std::max(width(), std::min(wanted, room)), height());
  } catch (const std::exception&) {
    // On failure the cursor is dropped so every handler's null check turns it away. The four table
    // buttons are disabled, while Close and Help still work.
    tblInet.reset();
    utility::ShowErrorBox(tr8(text::kCannotOpenTable).arg(tr8(text::kTableName)), this);
    for (QPushButton* b : {btGo, btAdd, btDel, btEdit}) b->setEnabled(false);
  }
  WinPlace1->centreWhenNotInSettingsFile();
  WinPlace1->RestorePlacement();
}

const dbe::Cursor* TfrmInet::currentContact() const {
  return contact ? contact : mmglobal::MainWindowCursors().contact;
}

void TfrmInet::launchit() {
  // Nothing happens on a closed or empty table, so the fields below are always read from a real
  // row.
  if (!tblInet || !tblInet->isOpen() || tblInet->isEmpty()) return;
  QString url = inet::FoldWebCommand(currentContact(), fieldText(*tblInet, "Command"), inet::WebSubstitute(*tblInet));
  const dbe::Field* opt2 = tblInet->findField("Opt2");
  // With Opt2 on, the merged address is shown for editing. Cancel abandons the launch; on OK, the
  // preview's text replaces the merged address, with its line breaks joined.
  if (opt2 && !opt2->isNull() && opt2->asBoolean()) {
    TfrmInetTest preview(this);
    preview.setWindowTitle(tr8(text::kEditCaption));
    preview.setEditable(true);
    preview.setCommand(url);
    if (applyFonts) applyFonts(&preview);
    if (preview.exec() != QDialog::Accepted) return;
    url = preview.commandText;
  }
  // An address left blank writes no shortcut and opens nothing, whether the merge made it blank or
  // the user emptied it in the preview.
  if (url.trimmed().isEmpty()) return;
  QString error;
  // A failure to write the shortcut stops the launch before the opener is asked.
  if (!inet::WriteShortcutFile(url, &error)) {
    utility::ShowErrorBox(error, this);
    return;
  }
  QString why;
  if (inet::OpenWebCommand(url, &why) == inet::Launch::Refused)
    utility::ShowErrorBox(ui::withReason(tr8(text::kCannotOpenBrowser), why), this);
}

void TfrmInet::runEditor() {
  // The editor works on the row dsInet stands on: the new row from btAddClick or the current one.
  TfrmInetEdit editor(dsInet, this);
  editor.contact = currentContact();
  editor.applyFonts = applyFonts;
  if (applyFonts) applyFonts(&editor);
  editor.exec();
  wwDBGrid1->refresh();
}

void TfrmInet::btAddClick() {
  if (!tblInet) return;
  try {
    tblInet->insert();
    tblInet->fieldByName("Space").setAsString("+");
    tblInet->fieldByName("Opt1").setAsBoolean(true);
    tblInet->fieldByName("Opt2").setAsBoolean(false);
    tblInet->fieldByName("Command").setAsString("http://");
  } catch (const std::exception& e) {
    ui::showException(e);
    return;
  }
  runEditor();
}

void TfrmInet::btEditClick() {
  if (!tblInet || tblInet->isEmpty()) return;
  runEditor();
}

void TfrmInet::btDelClick() {
  if (!tblInet || tblInet->isEmpty()) return;
  if (ui::messageBox(tr8(text::kReallyDelete), QString(), ui::Icon::Question, ui::Buttons::YesNo, ui::Sound::None,
                     this) != ui::IdYes)
    return;
  try {
    tblInet->deleteRecord();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  wwDBGrid1->refresh();
}

// ---- entry -----------------------------------------------------------------------

void AccessInternetSites1Click(ContactScreen& main) {
  TfrmInet frm(main.screenWindow());
  frm.contact = main.tblContact.get();
  // The hint is read once, so every window the list opens gets the fonts with the same hint.
  const bool hint = FormShowHint(main.screenWindow());
  frm.applyFonts = [&main, hint](QWidget* w) { ApplyScreenFonts(w, main.screenFonts, hint); };
  frm.applyFonts(&frm);
  frm.exec();
}
