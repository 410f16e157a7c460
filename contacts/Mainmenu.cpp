// The main window's menu commands with logic of their own (see Mainmenu.h).
#include "contacts/Mainmenu.h"

#include "core/Filterrec.h"
#include "contacts/Main.h"
#include "core/MainUtil.h"
#include "core/Common.h"
#include "core/Companions.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "setup/Logutil.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/WalkFields.h"
#include "platform/sys/Launch.h"
#include "platform/sys/Paths.h"
#include "platform/sys/SaveFile.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/spell/SpellDialog.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolButton>

#include <exception>


using mainutil::editing;
using mainutil::fieldText;
using mainutil::tr8;

namespace mainmenu {

namespace {

constexpr int kIntroductionContext = 1000;
constexpr int kTechnicalSupportContext = 8200;

constexpr const char* kInternetSection = "Internet";
constexpr const char* kWebAddressKey = "WebAddress";
constexpr const char* kDefaultWebAddress = "https://www.ombrex.example";

constexpr const char* kNoBrowserForHomePage = "Couldn't open web browser for home page ";
constexpr const char* kNoBrowserFor = "Couldn't open web browser to browse for %1";
constexpr const char* kNotPlainAddress =
    "The e-mail address \"%1\" was not handed to the mail program: it is not a plain address (a name, \"@\" and "
    "a domain, without blanks, line breaks or added fields such as \"&attach=\").";
constexpr const char* kShortcutSection = "[InternetShortcut]";

constexpr const char* kFriendCaption = "Enter friend's e-mail address";
constexpr const char* kFriendPrompt = "E-mail address";
constexpr const char* kFriendPreset = "friend's e-mail";

constexpr const char* kReallyMark = "Really mark %1 contacts in the database %2?";
constexpr const char* kReallyUnmark = "Really unmark %1 contacts in the database %2?";

constexpr const char* kSpellCheck = "Spell Check";

// The Help menu's web pages: item caption, path after the maker's address, shortcut file.
struct WebPage {
  const char* item;
  const char* path;
  const char* file;
};
// The home page entry has an empty path, so it opens the maker's address itself. Each item is
// matched by its caption through tr8 in WireMenuCommands.
constexpr WebPage kWebPages[] = {{"&Coaches", "/coaches/coach32.htm", "coach.url"},
                                 {"Ombrex Home Page", "", "ombrx.url"},
                                 {"&Version Check", "/version/solo97/ver27.htm", "vers.url"}};


// The item of `menu` captioned `text`, its "not available" answer dropped,
// connected to `handler`.
template <typename F>
void rewire(QMenu* menu, QObject* owner, const char* text, F handler) {
  // Only the first action whose text equals the caption is rewired. When no caption matches,
  // nothing is connected and nothing is reported.
  for (QAction* a : menu->actions()) {
    if (a->text() != tr8(text)) continue;
    // Dropping every connection made with owner as context keeps repeated wiring from stacking
    // handlers on the same action.
    QObject::disconnect(a, &QAction::triggered, owner, nullptr);
    QObject::connect(a, &QAction::triggered, owner, handler);
    return;
  }
}

// The same rewiring for an action that is already known, without a caption search.
template <typename F>
void rewire(QAction* a, QObject* owner, F handler) {
  QObject::disconnect(a, &QAction::triggered, owner, nullptr);
  QObject::connect(a, &QAction::triggered, owner, handler);
}

// The tool button form rewires clicked instead of triggered.
template <typename F>
void rewire(QToolButton* b, QObject* owner, F handler) {
  QObject::disconnect(b, &QToolButton::clicked, owner, nullptr);
  QObject::connect(b, &QToolButton::clicked, owner, handler);
}

// Percent-encodes reserved characters as well, so "&", "?" or "=" inside a subject or body line
// cannot split the mailto query.
QByteArray encoded(const QString& text) { return QUrl::toPercentEncoding(text); }

}  // namespace

// ---- help ----------------------------------------------------------------------------------

void SpeedButton1Click() {
  // A context of 0 or less means the focused control has no topic of its own.
  int context = ui::HelpService::contextOf(QApplication::focusWidget());
  if (context <= 0) context = kIntroductionContext;
  ui::HelpService::showContext(context);
}

// ---- web pages ---------------------------------------------------------------------------------

QString MakerWebAddress() {
  try {
    const sys::WinIniFile ini(utility::SettingsFilePath());
    // The value is trimmed, so a key that is present but blank falls through to the default below,
    // just like a missing key.
    const QString address =
        ini.readString(QLatin1String(kInternetSection), QLatin1String(kWebAddressKey), QLatin1String(kDefaultWebAddress))
            .trimmed();
    if (!address.isEmpty()) return address;
  } catch (const std::exception&) {
    // An unreadable settings file gives the default.
  }
  return QLatin1String(kDefaultWebAddress);
}

bool LaunchInternetBrowser(QWidget* parent, const QString& path, const QString& fileName) {
  // path is appended directly, so each path in kWebPages begins with "/" and the home page's empty
  // path gives the bare address.
  const QString address = MakerWebAddress() + path;
  const QString file = common::JoinPath(sys::programDir(), fileName);
  // The shortcut is written beside its name and takes it only when whole:
  // a full disk leaves an earlier shortcut as it was, and a link another
  // user put at the name is replaced, never written through.
  const QByteArray text = QByteArray(kShortcutSection) + "\r\nURL=" + address.toUtf8() + "\r\n";
  const bool written = sys::saveWhole(file, text);
  QString why;
  // Because of the short-circuit, a shortcut that could not be written means the browser is never
  // asked. Both failures show the same message with the shortcut file's path appended, plus the
  // desktop's reason when one was given.
  if (!written || !sys::openDesktopUrl(QUrl(address, QUrl::StrictMode), &why)) {
    utility::ShowErrorBox(ui::withReason(tr8(kNoBrowserForHomePage) + file, why), parent);
    return false;
  }
  return true;
}

QUrl RecommendationUrl(const QString& address) {
  // Already percent-encoded, so it is placed between body paragraphs as it stands rather than
  // through encoded().
  const QByteArray lines = "%0D%0A%0D%0A";
  const QByteArray link =
      "mailto:" + QUrl::toPercentEncoding(address.trimmed(), "@") + "?subject=" + encoded(tr8("Software recommendation")) +
      "&body=" + encoded(tr8("Dear [name of friend],")) + lines +
      encoded(tr8("Here is a great software product called Ombrex that I want to share with you.")) + lines +
      encoded(tr8("Click here ") + MakerWebAddress() + tr8(" to access the website.  "));
  return QUrl::fromEncoded(link, QUrl::StrictMode);
}

void RecommendOmbrex(QWidget* parent) {
  QString address = tr8(kFriendPreset);
  // Cancelling the query sends nothing. Accepting unchanged passes the preset text through as the
  // address.
  if (!ui::inputQuery(parent, tr8(kFriendCaption), tr8(kFriendPrompt), address)) return;
  const QUrl link = RecommendationUrl(address);
  // The link is checked in the form it would be handed to the mail program. If it is refused, the
  // trimmed address is shown in the message.
  if (!sys::isSafeDesktopUrl(sys::mailtoHandOff(link, true))) {
    utility::ShowErrorBox(tr8(kNotPlainAddress).arg(address.trimmed()), parent);
    return;
  }
  // The desktop's answer is not checked; an opener that may not run is said.
  QString why;
  if (!sys::openDesktopUrl(link, &why) && !why.isEmpty()) utility::ShowErrorBox(why, parent);
}

// ---- import ------------------------------------------------------------------------------------

void Import1Click(QWidget* parent) {
  companions::Start(companions::kImportProgramFile, companions::kImportProgram, parent);
}

// ---- marking -----------------------------------------------------------------------------------

int markUnmarkAll(dbe::Cursor& contacts, bool value) {
  // Taken before the walk so that returnToRow can bring the cursor back afterwards.
  const dbe::Bookmark back = contacts.bookmark();
  // The walk gathers the keys of a batch of rows to change, reading ahead
  // undisturbed with the fields it needs; then the batch is changed through
  // a second cursor on the same table, each row found by its key, with the
  // same rules (a write drops what the walk read ahead, so the writes wait
  // for the batch).
  auto writer = contacts.database().table(contacts.tableName());
  writer->open();
  writer->beforePost = contacts.beforePost;
  writer->afterPost = contacts.afterPost;
  std::vector<dbe::Field*> keyFields;
  const dbe::TableSchema schema = contacts.schema();
  // Pointers into the walking cursor's key fields. They are read afresh for each row that needs
  // changing.
  for (int i = 0; i < schema.keyFieldCount; ++i) keyFields.push_back(&contacts.fieldByName(schema.fields[i].name));
  int changed = 0;
  // Runs on success and on failure. It cancels a half-done edit on the writer, refreshes contacts
  // so that it sees the writer's posts, and returns to the saved row if that bookmark is valid.
  auto returnToRow = [&] {
    try {
      if (editing(*writer)) writer->cancel();
      contacts.refresh();
      if (back.valid()) contacts.gotoBookmark(back);
    } catch (const std::exception&) {
      // The row is gone: the cursor stays where the walk ended.
    }
  };
  try {
    mainutil::ControlsOff off(contacts);
    dbe::BulkScope bulk = contacts.database().bulk(contacts.tableName());
    // Only Marked and the key fields are read during the walk.
    std::vector<std::string> read{"Marked"};
    for (int i = 0; i < schema.keyFieldCount; ++i) read.push_back(schema.fields[i].name);
    const dbe::WalkFieldsScope fields(contacts, std::move(read));
    const dbe::Field& marked = contacts.fieldByName("Marked");
    // The batch counts rows that need changing, not rows walked. Example: 2,500 rows to change are
    // written in passes of 1,000, 1,000 and 500.
    constexpr size_t kBatch = 1000;
    std::vector<std::vector<dbe::Value>> batch;
    contacts.first();
    while (!contacts.eof()) {
      batch.clear();
      for (; !contacts.eof() && batch.size() < kBatch; contacts.next()) {
        // Rows that already hold the value are neither gathered nor counted, so changed counts
        // only real changes.
        if (marked.asBoolean() == value) continue;
        std::vector<dbe::Value>& key = batch.emplace_back(keyFields.size());
        for (size_t i = 0; i < keyFields.size(); ++i) key[i] = keyFields[i]->value();
      }
      for (const std::vector<dbe::Value>& key : batch) {
        if (!writer->findKey(key)) continue;   // deleted meanwhile
        writer->edit();
        writer->fieldByName("Marked").setAsBoolean(value);
        writer->post();
        ++changed;
      }
    }
    // Reached only when every batch was written. On an exception control goes straight to the
    // catch instead.
    bulk.end();
  } catch (...) {
    returnToRow();
    // The caller gets the original exception after the cursor has been put back.
    throw;
  }
  returnToRow();
  return changed;
}

void MarkAll(TfrmMain& main, bool mark) {
  if (!main.tblContact || !main.tblContact->isOpen()) return;
  // Only the wording changes: the question says "filtered" or "all", and the walk covers whatever
  // range the cursor presents.
  const bool filtered = main.currentFilter && main.currentFilter->active;
  const QString question = tr8(mark ? kReallyMark : kReallyUnmark)
                               .arg(filtered ? QStringLiteral("filtered") : QStringLiteral("all"), globals::CurrentDB);
  if (ui::messageBox(question, QString(), ui::Icon::Question, ui::Buttons::YesNo, ui::Sound::None, &main) != ui::IdYes)
    return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Every changed contact stamps DATABASE.DB LastChanged: once, at the end.
  QString lastChanged;
  // Points at a local. It is reset below on both paths, since catch (...) takes every exception,
  // so it never outlives lastChanged.
  main.deferredLastChanged = &lastChanged;
  std::exception_ptr failure;
  try {
    markUnmarkAll(*main.tblContact, mark);
  } catch (...) {
    failure = std::current_exception();   // the rows changed so far are stamped all the same
  }
  main.deferredLastChanged = nullptr;
  try {
    // The stamp is written only when some post filled lastChanged, the database table is open, and
    // the row of CurrentDB is found.
    if (!lastChanged.isEmpty() && main.tblDatabase && main.tblDatabase->isOpen() &&
        logutil::FindDatabaseRow(*main.tblDatabase, globals::CurrentDB)) {
      if (!editing(*main.tblDatabase)) main.tblDatabase->edit();
      main.tblDatabase->fieldByName("LastChanged").setAsString(lastChanged.toStdString());
      main.tblDatabase->post();
    }
  } catch (...) {
    // The first failure wins. A stamping failure is reported only when the marking itself
    // succeeded.
    if (!failure) failure = std::current_exception();
  }
  // The wait cursor is restored before any error box appears.
  QApplication::restoreOverrideCursor();
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

// ---- E-mail page -------------------------------------------------------------------------------

void sbWWWClick(TfrmMain& main, int which) {
  // which 1-3 selects Email1-Email3. Any other value, or a closed table, does nothing.
  if (!main.tblContact || !main.tblContact->isOpen() || which < 1 || which > 3) return;
  const QByteArray field = "Email" + QByteArray::number(which);
  const QString text = fieldText(*main.tblContact, field.constData()).trimmed();
  if (text.isEmpty()) return;
  const QUrl address = sys::addressFromText(text);
  // Only mailto addresses must pass the plain-address check. Any other kind goes straight to the
  // desktop.
  if (sys::isMailto(address) && !sys::isSafeDesktopUrl(address)) {
    utility::ShowErrorBox(tr8(kNotPlainAddress).arg(text), &main);
    return;
  }
  QString why;
  if (!sys::openDesktopUrl(address, &why))
    utility::ShowErrorBox(ui::withReason(tr8(kNoBrowserFor).arg(text), why), &main);
}

// ---- spell check -------------------------------------------------------------------------------

void SpellCheck1Click(TfrmMain& main) {
  if (!main.tblContact || !main.tblContact->isOpen()) return;
  // Receives the contact data source, the memo and a callback that posts the record. A post error
  // is shown inside the callback and is not passed on.
  ui::spell::SpellCheckRecord(
      *main.dsContact, main.dbmMemo,
      [&main] {
        try {
          main.tblContact->post();
        } catch (const std::exception& e) {
          ui::showException(e);
        }
      },
      &main);
}

// ---- wiring ------------------------------------------------------------------------------------

void WireMenuCommands(TfrmMain& main) {
  TfrmMain* m = &main;
  rewire(main.speedButton(1), m, [] { SpeedButton1Click(); });
  // Captions are matched literally, including the "&" marks. An item whose caption differs keeps
  // its earlier handler.
  rewire(main.Help1, m, "&Introduction", [] { utility::ShowProgramHelpTopic(kIntroductionContext); });
  rewire(main.Help1, m, "T&echnical Support", [] { utility::ShowProgramHelpTopic(kTechnicalSupportContext); });
  for (const WebPage& page : kWebPages) {
    // page is copied into the lambda, and its fields point at string literals, so the handler
    // stays valid after the loop ends.
    rewire(main.Help1, m, page.item, [m, page] { LaunchInternetBrowser(m, tr8(page.path), tr8(page.file)); });
  }
  rewire(main.Help1, m, "Recommend Ombrex to a friend", [m] { RecommendOmbrex(m); });
  rewire(main.Import1, m, [m] { Import1Click(m); });
  rewire(main.Markallcontacts1, m, [m] { MarkAll(*m, true); });
  rewire(main.Unmarkallcontacts1, m, [m] { MarkAll(*m, false); });
  // Buttons sbWWW[0..2] open Email1..Email3.
  for (int i = 0; i < 3; ++i) rewire(main.sbWWW[i], m, [m, i] { sbWWWClick(*m, i + 1); });

  // Parented to the memo, so it is deleted together with it.
  auto* popSpell = new QMenu(main.dbmMemo);
  popSpell->setObjectName(QStringLiteral("popSpell"));
  QObject::connect(popSpell->addAction(tr8(kSpellCheck)), &QAction::triggered, m, [m] { SpellCheck1Click(*m); });
  // Replaces the memo's built-in context menu. The request's position is in viewport coordinates,
  // which is why it is mapped through the viewport.
  main.dbmMemo->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(main.dbmMemo, &QWidget::customContextMenuRequested, m,
                   [m, popSpell](const QPoint& pos) { popSpell->popup(m->dbmMemo->viewport()->mapToGlobal(pos)); });
}

}  // namespace mainmenu
