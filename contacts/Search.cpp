/*
 * Searches contacts or events for a piece of text and lists the hits. TfrmSearch collects its
 * boxes into a TextSearch, and btSearchClick passes it to SearchContacts or SearchEvents. These
 * walk a cursor and ask a ContactTextTest or EventTextTest about each record; hits return through
 * the `found` callback as rows, and `step` drives the progress panel and can stop the walk.
 * TextProbe checks stored UTF-8 bytes to rule out fields that cannot hold an ASCII search string
 * before any QString is built, and MemoMatch cuts long text down to an 80-character piece. Each
 * event hit also stores a comma-separated key, kept in grid-row order, for Goto event.
 */
#include "contacts/Search.h"

#include "contacts/Main.h"
#include "core/Common.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/Animate.h"
#include "core/windows/WinPlace.h"
#include "platform/ui/LongLoop.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/WalkFields.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Help.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kCaption = "Search database for matches";
constexpr const char* kBlankSearch = "First specify a text string to search before proceeding.";
constexpr const char* kNoContact = "There is no contact to go to.";
constexpr const char* kSection = "Search";
constexpr int kHelpContext = 5145;
// MemoMatch shows a piece kWindowLength characters long, starting on a multiple of kWindowStep.
constexpr int kWindowLength = 80;
constexpr int kWindowStep = 40;

// A plain UTF-8 conversion, with no translation lookup.
QString tr8(const char* text) { return QString::fromUtf8(text); }
// A null field pointer gives an empty string.
QString text(const dbe::Field* f) { return f ? QString::fromStdString(f->asString()) : QString(); }

// The "Matched" column: the first occurrence of the search string (without
// regard to case) bold and underlined.
class MatchDelegate : public QStyledItemDelegate {
 public:
  MatchDelegate(QLineEdit* search, QObject* parent) : QStyledItemDelegate(parent), search_(search) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString all = opt.text;
    const QString find = search_->text();
    // The match ignores case here, whatever the Case Sensitive box says, by upper-casing both
    // strings. An empty search string or no match leaves the default painting.
    const qsizetype at = find.isEmpty() ? -1 : all.toUpper().indexOf(find.toUpper());
    if (at < 0) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    // The text is cleared so the style draws only the background and focus; a selected cell gets
    // the highlight brush instead.
    opt.text.clear();
    const bool selected = opt.state & QStyle::State_Selected;
    if (selected) {
      painter->fillRect(opt.rect, opt.palette.brush(QPalette::Highlight));
    } else {
      const QWidget* w = opt.widget;
      (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    }
    painter->save();
    painter->setClipRect(opt.rect);
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    QFont marked = opt.font;
    marked.setBold(true);
    marked.setUnderline(true);
    // The three pieces are drawn left to right from 2 px inside the cell, and x is advanced by
    // each piece's width in its own font, so the wider bold middle pushes the tail right. For
    // example, "Acme Tools" searched for "me" gives "Ac", "me" and " Tools".
    int x = opt.rect.left() + 2;
    const std::pair<QString, const QFont*> pieces[] = {
        {all.left(at), &opt.font}, {all.mid(at, find.size()), &marked}, {all.mid(at + find.size()), &opt.font}};
    for (const auto& [piece, font] : pieces) {
      painter->setFont(*font);
      painter->drawText(QRect(x, opt.rect.top(), opt.rect.right() - x, opt.rect.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, piece);
      x += QFontMetrics(*font).horizontalAdvance(piece);
    }
    painter->restore();
  }

 private:
  QLineEdit* search_;
};

// Ten frames of a magnifying glass going round.
QPixmap glassStrip() {
  // The strip is 320×32 px with frame i starting at x = 32·i. The lens centre moves round a 4 px
  // circle about (13, 13) in steps of 36°. White is the background that TAnimated treats as
  // transparent.
  constexpr int size = 32, frames = 10;
  QPixmap strip(size * frames, size);
  strip.fill(Qt::white);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < frames; ++i) {
    const double angle = i * 2 * M_PI / frames;
    const QPointF centre(i * size + 13 + 4 * std::cos(angle), 13 + 4 * std::sin(angle));
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2.5));
    p.setBrush(QColor(0xc8, 0xe4, 0xf8));
    p.drawEllipse(centre, 7, 7);
    p.setPen(QPen(QColor(0x60, 0x40, 0x20), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + QPointF(5, 5), centre + QPointF(11, 11));
  }
  return strip;
}

}  // namespace

// ---- rules ---------------------------------------------------------------------------

bool MemoMatch(const QString& memo, const QString& search, bool caseSensitive, QString& window) {
  // An empty search never matches and leaves `window` untouched.
  if (search.isEmpty()) return false;
  const qsizetype at = memo.indexOf(search, 0, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
  if (at < 0) return false;
  // The first piece that holds the whole match, else the one it begins in.
  const qsizetype over = at + search.size() - kWindowLength;
  // `over` is how far the match end passes the first 80 characters; start is rounded up to a
  // multiple of 40 so the piece holds the match end. For a 5-character match at 100: over = 25,
  // start = 40, and the piece 40–119 holds 100–104.
  qsizetype start = over <= 0 ? 0 : (over + kWindowStep - 1) / kWindowStep * kWindowStep;
  // When the match is longer than fits, rounding up would pass its start, so the piece begins at
  // the multiple of 40 at or before the match. For 90 characters at 10: over = 20 gives 40, which
  // is more than 10, so start becomes 0.
  if (start > at) start = at / kWindowStep * kWindowStep;
  window = memo.mid(start, kWindowLength);
  return true;
}

namespace {

// Only A–Z move, by 32; every other byte, including the parts of multi-byte UTF-8 characters, is
// unchanged.
char lowerAscii(char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch + 32) : ch; }

// The field's text without a copy where it is stored as text, else made in `copy`.
std::string_view storedText(const dbe::Field& f, std::string& copy) {
  if (const std::string* s = f.storedText()) return *s;
  copy = f.asString();
  return copy;
}

// The bytes are OR'ed together: the result is below 0x80 only when every byte is ASCII, and it is
// 0 for an empty string.
bool isAscii(std::string_view s) {
  unsigned char any = 0;
  for (const char ch : s) any |= static_cast<unsigned char>(ch);
  return any < 0x80;
}

}  // namespace

// find_ holds the search string as UTF-8 and is lowered byte by byte for a case-insensitive
// search. ascii_ is the same before and after lowering, because lowering touches only ASCII bytes.
TextProbe::TextProbe(const QString& search, bool caseSensitive)
    : find_(search.toStdString()), cs_(caseSensitive), ascii_(isAscii(find_)) {
  if (!cs_)
    for (char& ch : find_) ch = lowerAscii(ch);
}

bool TextProbe::mayHold(std::string_view utf8) const {
  // Other letters may match ASCII ones without regard to case (the Kelvin
  // sign is a k): QString decides for them, and for other search strings.
  if (!ascii_ || find_.empty()) return true;
  // For a case-sensitive search, a text with any non-ASCII byte is passed on to QString; an
  // all-ASCII text is decided by the byte search alone.
  if (cs_) return !isAscii(utf8) || utf8.find(find_) != std::string_view::npos;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size(), m = find_.size();
  const auto first = static_cast<unsigned char>(find_[0]);
  const bool letter = first >= 'a' && first <= 'z';
  unsigned char any = 0;   // every byte or'ed: 0x80 set for other letters
  size_t i = 0;
  for (; i + m <= n; ++i) {
    const unsigned char c = p[i];
    any |= c;
    // For a letter, OR-ing 0x20 maps exactly the bytes A–Z and a–z onto a–z, so 'M' and 'm' both
    // meet 'm'. Any other first byte must match exactly.
    if ((letter ? (c | 0x20) : c) != first) continue;
    size_t k = 1;
    while (k < m && lowerAscii(char(p[i + k])) == find_[k]) ++k;
    // The loop stops m − 1 bytes before the end, where no match can start.
    if (k == m) return true;
  }
  // The remaining bytes are OR'ed in too, so that a text with a non-ASCII byte still goes to
  // QString. For example, "k" against a text holding only the Kelvin sign has no byte match, but
  // it returns true.
  for (; i < n; ++i) any |= p[i];
  return any >= 0x80;
}

ContactTextTest::ContactTextTest(const dbe::Cursor& contacts, const TextSearch& search)
    : text_(search.text), cs_(search.caseSensitive), probe_(search.text, search.caseSensitive) {
  // Fields the cursor lacks are skipped without error, and a null caption makes the field name the
  // caption, such as "Phone3". Kind 0 reports the whole value, kind 1 the matching line, and kind
  // 2 a piece of the memo.
  auto add = [&](const QString& name, const char* caption, int kind) {
    if (const dbe::Field* f = contacts.findField(name.toStdString()))
      items_.push_back({f, caption ? QString::fromUtf8(caption) : name, kind});
  };
  // Boxes are added in a fixed order, and match reports the first item that hits, so Company wins
  // over FirstName, and so on down to Memo.
  const unsigned b = search.boxes;
  if (b & sfCompany) add(QStringLiteral("Company"), "company", 0);
  if (b & sfFirstName) add(QStringLiteral("FirstName"), "firstname", 0);
  if (b & sfLastName) add(QStringLiteral("LastName"), "lastname", 0);
  if (b & sfPhone) {
    for (int i = 1; i <= 8; ++i) add(QStringLiteral("Phone%1").arg(i), nullptr, 0);
    for (int i = 1; i <= 8; ++i) add(QStringLiteral("PhExt%1").arg(i), nullptr, 0);
  }
  if (b & sfAddress) {
    add(QStringLiteral("MailAddr"), "Mailing address", 1);
    add(QStringLiteral("SecondAddr"), "Secondary address", 1);
  }
  if (b & sfEmail)
    for (int i = 1; i <= 3; ++i) add(QStringLiteral("email%1").arg(i), nullptr, 0);
  if (b & sfUser)
    for (int i = 1; i <= 10; ++i) add(QStringLiteral("User%1").arg(i), nullptr, 0);
  if (b & sfMemo) add(QStringLiteral("Memo"), "Description", 2);
}

bool ContactTextTest::match(TextMatch& m) const {
  for (const Item& item : items_) {
    // Null or empty fields, and those the probe rules out, are passed over before any QString is
    // made from them.
    if (item.field->isNull()) continue;
    // Address lines and the memo's pieces are parts of the whole text.
    std::string copy;
    const std::string_view stored = storedText(*item.field, copy);
    if (stored.empty() || !probe_.mayHold(stored)) continue;
    const QString value = QString::fromUtf8(stored.data(), qsizetype(stored.size()));
    if (item.kind == 0) {
      if (!utility::ContainsText(text_, value, cs_)) continue;
      m.matched = value;
    } else if (item.kind == 1) {
      bool hit = false;
      // Lines are counted from 1, and the first line that holds the text is reported instead of
      // the whole address.
      for (int n = 1, lines = common::LineCount(value); n <= lines && !hit; ++n) {
        const QString line = common::NthLine(value, n);
        if (utility::ContainsText(text_, line, cs_)) {
          m.matched = line;
          hit = true;
        }
      }
      if (!hit) continue;
    } else if (!MemoMatch(value, text_, cs_, m.matched)) {
      continue;
    }
    // The caption is written only on a hit, together with m.matched.
    m.field = item.caption;
    return true;
  }
  return false;
}

// Each field is looked up once; any of them may be null when the cursor lacks it, and match,
// fieldNames and kindPasses all allow for that.
EventTextTest::EventTextTest(const dbe::Cursor& events, const TextSearch& search)
    : text_(search.text),
      cs_(search.caseSensitive),
      probe_(search.text, search.caseSensitive),
      kinds_(search.boxes),
      type_(events.findField("Type")),
      summary_(events.findField("Summary")),
      where_(events.findField("Where")),
      memo_(events.findField("Memo")) {}

// These names go to WalkFieldsScope together with the identity fields when a walk begins.
std::vector<std::string> ContactTextTest::fieldNames() const {
  std::vector<std::string> names;
  for (const Item& i : items_) names.push_back(i.field->name());
  return names;
}

std::vector<std::string> EventTextTest::fieldNames() const {
  std::vector<std::string> names;
  for (const dbe::Field* f : {type_, summary_, where_, memo_})
    if (f) names.push_back(f->name());
  return names;
}

bool EventTextTest::kindPasses() const {
  // When every kind bit is set, an event passes without its Type being read.
  if ((kinds_ & skAllKinds) == skAllKinds) return true;
  static const std::pair<const char*, unsigned> boxes[] = {
      {"CALL", skCalls}, {"LETTER", skLetters}, {"MEETING", skMeetings}, {"TO-DO", skTodos}, {"NOTE", skNotes}};
  const std::string type = type_ ? type_->asString() : std::string();
  for (const auto& [kind, bit] : boxes)
    if (type == kind) return (kinds_ & bit) != 0;
  return true;
}

bool EventTextTest::match(TextMatch& m) const {
  // A field whose text cannot hold the string is not made a QString.
  auto may = [&](const dbe::Field* f) {
    std::string copy;
    return f && probe_.mayHold(storedText(*f, copy));
  };
  // Summary is checked, then Where, each reporting its whole value; the memo is checked last and
  // reports a piece. The Field column shows the event's Type text.
  for (const dbe::Field* f : {summary_, where_}) {
    if (!may(f)) continue;
    const QString value = text(f);
    if (utility::ContainsText(text_, value, cs_)) {
      m.field = text(type_);
      m.matched = value;
      return true;
    }
  }
  if (!may(memo_) || !MemoMatch(text(memo_), text_, cs_, m.matched)) return false;
  m.field = text(type_);
  return true;
}

QString EventKeyText(const dbe::Cursor& events) {
  const dbe::Field& date = events.fieldByName("EventDate");
  const dbe::Field& time = events.fieldByName("EventTime");
  // The key is the date as yyyy-MM-dd, the time as hh:mm:ss.zzz, then Recno and Type, joined by
  // commas. A null date and time with Recno "17" and Type "NOTE" give ",,17,NOTE".
  // btGotoEventClick reads the parts back in this order.
  const QString d = date.isNull() ? QString() : utility::dateOfDay(date.asDate().day).toString(QStringLiteral("yyyy-MM-dd"));
  const QString t =
      time.isNull() ? QString() : QTime::fromMSecsSinceStartOfDay(time.asTime().ms).toString(QStringLiteral("hh:mm:ss.zzz"));
  return d + QLatin1Char(',') + t + QLatin1Char(',') + text(&events.fieldByName("Recno")) + QLatin1Char(',') +
         text(&events.fieldByName("Type"));
}

int SearchContacts(dbe::Cursor& contacts, const TextSearch& search, const FoundFn& found, const StepFn& step) {
  // The count LimitToDatabase returns is the total passed to `step`.
  const int total = LimitToDatabase(contacts, search.database);
  const ContactTextTest test(contacts, search);
  const ContactIdentity contact(contacts);
  std::vector<std::string> read = test.fieldNames();
  for (std::string& name : contact.fieldNames()) read.push_back(std::move(name));
  // The walk covers the fields of the text test and those of ContactIdentity.
  const dbe::WalkFieldsScope walk(contacts, std::move(read));
  int matches = 0, visited = 0;
  for (contacts.first(); !contacts.eof(); contacts.next()) {
    TextMatch m;
    if (test.match(m)) {
      m.recno = contact.recno();
      m.database = contact.database();
      m.who = contact.who();
      if (found) found(m);
      ++matches;
    }
    // `visited` counts every record, matched or not, and a false from `step` ends the walk with
    // the matches so far still counted.
    if (step && !step(++visited, total)) break;
  }
  return matches;
}

int SearchEvents(dbe::Cursor& events, dbe::Cursor& contacts, const TextSearch& search, const FoundFn& found,
                 const StepFn& step) {
  // Events are walked in iRecno order with no range. The contacts cursor's index is cleared before
  // findKey looks contacts up by Recno; btSearchClick sets it back to LastFirst afterwards.
  events.setIndexName("iRecno");
  events.cancelRange();
  contacts.setIndexName("");
  const int total = static_cast<int>(events.recordCount());
  const EventTextTest test(events, search);
  const ContactIdentity contact(contacts);
  const dbe::Field* recnoField = events.findField("Recno");
  std::vector<std::string> read = test.fieldNames();
  if (recnoField) read.push_back(recnoField->name());
  const dbe::WalkFieldsScope walk(events, std::move(read));
  // The contact of the events being read: they come in Recno order, so each
  // contact is looked up once.
  QString contactRecno, contactDb, contactWho;
  bool contactRead = false;
  // Runs of events with the same Recno reuse the contact read last. A failed lookup leaves the
  // database and name empty, and that result is reused for the whole run too.
  auto readContact = [&](const QString& recno) {
    if (contactRead && recno == contactRecno) return;
    contactRecno = recno;
    contactRead = true;
    contactDb.clear();
    contactWho.clear();
    if (recno.isEmpty() || !contacts.findKey({dbe::Value(recno.toStdString())})) return;
    contactDb = contact.database();
    contactWho = contact.who();
  };
  int matches = 0, visited = 0;
  for (events.first(); !events.eof(); events.next()) {
    if (test.kindPasses()) {
      // The contact's key is made text only when it is needed.
      QString recno;
      // With a database chosen, the contact is read before the text test, so events of other
      // databases skip the test. Without one, the contact is read only after a hit.
      if (!search.database.isEmpty()) readContact(recno = text(recnoField));
      TextMatch m;
      // An event whose contact was not found has an empty database, so it never passes a database
      // filter.
      if ((search.database.isEmpty() || contactDb == search.database) && test.match(m)) {
        if (search.database.isEmpty()) recno = text(recnoField);
        readContact(recno);
        m.recno = recno;
        m.database = contactDb;
        m.who = contactWho;
        m.eventKey = EventKeyText(events);
        if (found) found(m);
        ++matches;
      }
    }
    if (step && !step(++visited, total)) break;
  }
  return matches;
}

// The title is made of the record type, the quoted search string, and either "all databases" or
// the chosen database's name.
QString SearchPrintTitle(bool contacts, const QString& text, const QString& database) {
  return (contacts ? tr8("Contacts ") : tr8("Events/notes ")) + tr8(" matching a search string of ") +
         QLatin1Char('"') + text + QLatin1Char('"') + tr8(" for ") +
         (database.isEmpty() ? tr8("all databases") : tr8("database %1").arg(database));
}

// ---- window --------------------------------------------------------------------------

TfrmSearch::TfrmSearch(QWidget* parent) : TfrmFoundList("frmSearch", parent) {
  setWindowTitle(tr8(kCaption));
  setProperty("helpContext", kHelpContext);
  auto* outer = new QVBoxLayout(this);

  // The search row.
  auto* Panel4 = new QHBoxLayout;
  auto* lblSearch = new QLabel(tr8("&Search string:"), this);
  edSearch = named(new QLineEdit(this), "edSearch", "Search string using a 'contains' type of search");
  lblSearch->setBuddy(edSearch);
  cbCaseSensitive = named(new QCheckBox(tr8("Case Se&nsitive?"), this), "cbCaseSensitive",
                          "If checked, upper and lowercase are important when matching");
  auto* lblDB = new QLabel(tr8("&Database:"), this);
  lblDB->setBuddy(cbDB);
  rbContact = named(new QRadioButton(tr8("&Contact"), this), "rbContact", "Search for matching contact records");
  rbContact->setChecked(true);
  rbEvents = named(new QRadioButton(tr8("&Notes/events"), this), "rbEvents", "Search for matching notes and events");
  Panel4->addWidget(lblSearch);
  Panel4->addWidget(edSearch, 1);
  Panel4->addWidget(cbCaseSensitive);
  Panel4->addWidget(lblDB);
  Panel4->addWidget(cbDB);
  Panel4->addWidget(cbWho);
  outer->addLayout(Panel4);
  auto* modes = new QHBoxLayout;
  modes->addWidget(rbContact);
  modes->addWidget(rbEvents);
  modes->addStretch(1);
  modes->addWidget(lblCount);
  outer->addLayout(modes);

  // The field boxes, covered by the progress panel while a search runs.
  auto* Panel1 = new QWidget(this);
  auto* boxes = new QHBoxLayout(Panel1);
  boxes->setContentsMargins(0, 0, 0, 0);
  auto box = [this](QWidget* panel, QGridLayout* g, const char* caption, const char* name, int at) {
    auto* b = new QCheckBox(tr8(caption), panel);
    b->setObjectName(QLatin1String(name));
    // Box number `at` goes to row at % 3, column at / 3, so the nine contact boxes form three
    // columns and the six event boxes two.
    g->addWidget(b, at % 3, at / 3);
    connect(b, &QCheckBox::clicked, this, [this, b] { boxClicked(b); });
    return b;
  };
  pnlContact = new QWidget(Panel1);
  auto* gc = new QGridLayout(pnlContact);
  gc->setContentsMargins(0, 0, 0, 0);
  cbEverything = box(pnlContact, gc, "Everything", "cbEverything", 0);
  cbCompany = box(pnlContact, gc, "Company", "cbCompany", 1);
  cbFirstName = box(pnlContact, gc, "First name", "cbFirstName", 2);
  cbLastname = box(pnlContact, gc, "Last name", "cbLastname", 3);
  cbPhone = box(pnlContact, gc, "Phone Numbers/Ext", "cbPhone", 4);
  cbAddress = box(pnlContact, gc, "Mailing addresses", "cbAddress", 5);
  cbEmail = box(pnlContact, gc, "E-mail", "cbEmail", 6);
  cbUser = box(pnlContact, gc, "User Fields", "cbUser", 7);
  cbMemo = box(pnlContact, gc, "Description", "cbMemo", 8);
  pnlEvents = new QWidget(Panel1);
  auto* ge = new QGridLayout(pnlEvents);
  ge->setContentsMargins(0, 0, 0, 0);
  cbEverythingEvents = box(pnlEvents, ge, "Everything", "cbEverythingEvents", 0);
  cbCalls = box(pnlEvents, ge, "Phone calls", "cbCalls", 1);
  cbLetters = box(pnlEvents, ge, "Letters", "cbLetters", 2);
  cbMeetings = box(pnlEvents, ge, "Meetings", "cbMeetings", 3);
  cbTodos = box(pnlEvents, ge, "Todos", "cbTodos", 4);
  cbNotes = box(pnlEvents, ge, "Notes", "cbNotes", 5);
  cbEverything->setChecked(true);
  cbEverythingEvents->setChecked(true);
  pnlEvents->hide();
  boxes->addWidget(pnlContact, 1);
  boxes->addWidget(pnlEvents, 1);
  auto* middle = new QHBoxLayout;
  middle->addWidget(coverWithProgress(Panel1), 1);
  anGlass = new TAnimated(this);
  anGlass->setObjectName(QStringLiteral("anGlass"));
  anGlass->setBitMap(glassStrip());
  anGlass->setFrameCount(10);
  anGlass->setFixedSize(32, 32);
  anGlass->setTransparentColor(Qt::white);
  anGlass->setInterval(140);
  anGlass->setLoop(true);
  PlayOrStopOnClick(anGlass);
  middle->addWidget(anGlass, 0, Qt::AlignTop);
  outer->addLayout(middle);

  // The results.
  grid->setColumnCount(4);
  grid->setHorizontalHeaderLabels({tr8("Database"), tr8("Who"), tr8("Field"), tr8("Matched")});
  grid->horizontalHeader()->setStretchLastSection(true);
  // The delegate reads edSearch each time it paints, so editing the string after a search changes
  // what existing rows show marked.
  grid->setItemDelegateForColumn(3, new MatchDelegate(edSearch, grid));
  outer->addWidget(grid, 1);
  gridMenu = new QMenu(this);
  GotoContact = gridMenu->addAction(tr8("Goto &Contact"));
  GotoEventnote = gridMenu->addAction(tr8("Goto &Event/note"));
  Print1 = gridMenu->addAction(tr8("Print"));

  // The buttons.
  auto* Panel2 = new QHBoxLayout;
  btSearch = addButton(Panel2, "S&tart search", "btSearch");
  btSearch->setDefault(true);
  btGotoContact = addButton(Panel2, "&Goto contact", "btGotoContact");
  btGotoEvent = addButton(Panel2, "Goto e&vent", "btGotoEvent", "Display the highlighted event or note");
  btMarkAll = addButton(Panel2, "&Mark", "btMarkAll", "Mark matching contacts");
  btPrint = addButton(Panel2, "&Print", "btPrint");
  btHelp = addButton(Panel2, "&Help", "btHelp");
  btExit = addButton(Panel2, "Close", "btExit");
  outer->addLayout(Panel2);
  // This is the size before placement; RestorePlacement in FormShow may replace it.
  resize(618, 453);

  connect(btSearch, &QPushButton::clicked, this, &TfrmSearch::btSearchClick);
  connect(btGotoEvent, &QPushButton::clicked, this, &TfrmSearch::btGotoEventClick);
  connect(GotoEventnote, &QAction::triggered, this, &TfrmSearch::btGotoEventClick);
  wireCommonCommands(btGotoContact, GotoContact, btMarkAll, nullptr, btPrint, Print1, [this] { btPrintClick(); }, btHelp,
                     kHelpContext, btExit, gridMenu);
  connect(rbContact, &QRadioButton::toggled, this, [this](bool on) { setMode(on); });
  connect(edSearch, &QLineEdit::textChanged, this, [this] { btAbort->setEnabled(false); });

  // The goto and mark commands stay disabled until a search has produced rows.
  for (QWidget* w : std::initializer_list<QWidget*>{btGotoContact, btGotoEvent, btMarkAll}) w->setEnabled(false);
  GotoContact->setEnabled(false);
  GotoEventnote->setEnabled(false);
  WinPlace1->centreWhenNotInSettingsFile();
  enableStart();
}

TfrmSearch::~TfrmSearch() = default;

bool TfrmSearch::contactMode() const { return rbContact->isChecked(); }

QList<QCheckBox*> TfrmSearch::contactBoxes() const {
  return {cbEverything, cbCompany, cbFirstName, cbLastname, cbPhone, cbAddress, cbEmail, cbUser, cbMemo};
}

QList<QCheckBox*> TfrmSearch::eventBoxes() const {
  return {cbEverythingEvents, cbCalls, cbLetters, cbMeetings, cbTodos, cbNotes};
}

void TfrmSearch::FormShow() {
  // The contact panel shows first; readSettings then applies the stored mode.
  setMode(true);
  try {
    // A table that fails to open is reported, and the rest of the setup still runs; btSearchClick
    // returns without searching while either table is missing.
    openSearchTable();
    tblEvent = database().table(tables::kEvent);
    tblEvent->setIndexName("iRecno");
    tblEvent->open();
    tblEvent->setReadAhead(200);
    const QHash<QString, QPixmap> pictures = common::EventKindPictures(database());
    const std::pair<QCheckBox*, const char*> kinds[] = {
        {cbCalls, "CALL"}, {cbLetters, "LETTER"}, {cbMeetings, "MEETING"}, {cbTodos, "TO-DO"}, {cbNotes, "NOTE"}};
    for (const auto& [b, kind] : kinds) b->setIcon(QIcon(pictures.value(QLatin1String(kind))));
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  // The database list is filled before readSettings so the stored list index can be range-checked
  // against it.
  fillDatabaseList();
  lblCount->clear();
  anGlass->setPlay(AnimationsEnabled());
  WinPlace1->RestorePlacement();
  readSettings();
  edSearch->setFocus();
}

void TfrmSearch::readSettings() {
  sys::WinIniFile ini(utility::SettingsFilePath());
  const QString s = QLatin1String(kSection);
  const std::pair<QCheckBox*, const char*> flags[] = {
      {cbCompany, "Company"}, {cbFirstName, "FirstName"}, {cbLastname, "Lastname"}, {cbPhone, "Phone"},
      {cbAddress, "Address"}, {cbEmail, "Email"},         {cbUser, "User"},         {cbMemo, "Memo"},
      {cbCalls, "Calls"},     {cbLetters, "Letters"},     {cbMeetings, "Meetings"}, {cbTodos, "Todos"},
      {cbNotes, "Notes"}};
  // Missing keys read as unticked, except Everything and EvAll, which default to ticked, so a
  // fresh settings file searches every field and kind.
  for (const auto& [b, key] : flags) b->setChecked(ini.readBool(s, QLatin1String(key), false));
  cbEverything->setChecked(ini.readBool(s, QStringLiteral("Everything"), true));
  cbEverythingEvents->setChecked(ini.readBool(s, QStringLiteral("EvAll"), true));
  cbCaseSensitive->setChecked(ini.readBool(s, QStringLiteral("Case"), false));
  const bool contacts = ini.readBool(s, QStringLiteral("ContactSearch"), true);
  (contacts ? rbContact : rbEvents)->setChecked(true);
  setMode(contacts);
  const int db = ini.readInteger(s, QStringLiteral("DB"), 0);
  // A stored index outside the list falls back to 0.
  cbDB->setCurrentIndex(db >= 0 && db < cbDB->count() ? db : 0);
  edSearch->setText(ini.readString(s, QStringLiteral("Text")));
  // Default widths are scaled from 96 dpi: at 144 dpi the first column's 74 becomes 111. Only
  // three widths are read, because the fourth column stretches.
  const double scale = logicalDpiX() / 96.0;
  const int defaults[] = {74, 197, 94};
  for (int c = 0; c < 3; ++c)
    grid->setColumnWidth(c, ini.readInteger(s, QStringLiteral("ColWid%1").arg(c), static_cast<int>(defaults[c] * scale)));
  enableStart();
}

void TfrmSearch::writeSettings() {
  try {
    sys::WinIniFile ini(utility::SettingsFilePath());
    const QString s = QLatin1String(kSection);
    const std::pair<QCheckBox*, const char*> flags[] = {
        {cbCompany, "Company"}, {cbFirstName, "FirstName"}, {cbLastname, "Lastname"}, {cbPhone, "Phone"},
        {cbAddress, "Address"}, {cbEmail, "Email"},         {cbUser, "User"},         {cbMemo, "Memo"},
        {cbEverything, "Everything"}, {cbCalls, "Calls"},   {cbLetters, "Letters"},   {cbMeetings, "Meetings"},
        {cbTodos, "Todos"},     {cbNotes, "Notes"},         {cbEverythingEvents, "EvAll"},
        {cbCaseSensitive, "Case"}};
    for (const auto& [b, key] : flags) ini.writeBool(s, QLatin1String(key), b->isChecked());
    // Both mode keys are written, though readSettings reads only ContactSearch; likewise Who is
    // written but not read back.
    ini.writeBool(s, QStringLiteral("ContactSearch"), contactMode());
    ini.writeBool(s, QStringLiteral("EventSearch"), !contactMode());
    ini.writeInteger(s, QStringLiteral("DB"), cbDB->currentIndex());
    ini.writeInteger(s, QStringLiteral("Who"), cbWho->currentIndex());
    ini.writeString(s, QStringLiteral("Text"), edSearch->text());
    for (int c = 0; c < 4; ++c) ini.writeInteger(s, QStringLiteral("ColWid%1").arg(c), grid->columnWidth(c));
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

void TfrmSearch::done(int result) {
  // Settings are written once, and only after the window was shown, so a window closed before
  // showing keeps the stored values; the flag also covers a second call to done.
  if (!settingsWritten_ && wasShown()) {
    settingsWritten_ = true;
    writeSettings();
  }
  TfrmFoundList::done(result);
}

void TfrmSearch::setMode(bool contacts) {
  pnlContact->setVisible(contacts);
  pnlEvents->setVisible(!contacts);
  enableStart();
}

void TfrmSearch::boxClicked(QCheckBox* box) {
  // Each panel's first box is Everything. Ticking it clears the rest of its panel, and ticking any
  // other box clears Everything. Unticking changes nothing else, so all boxes can end up clear,
  // which disables Start.
  const QList<QCheckBox*> panel = contactBoxes().contains(box) ? contactBoxes() : eventBoxes();
  if (box->isChecked()) {
    if (box == panel.first()) {
      for (QCheckBox* b : panel)
        if (b != box) b->setChecked(false);
    } else {
      panel.first()->setChecked(false);
    }
  }
  enableStart();
}

bool TfrmSearch::anyBoxTicked() const {
  const QList<QCheckBox*> panel = contactMode() ? contactBoxes() : eventBoxes();
  return std::any_of(panel.begin(), panel.end(), [](QCheckBox* b) { return b->isChecked(); });
}

// Start needs no search running and at least one ticked box in the panel being shown.
void TfrmSearch::enableStart() { btSearch->setEnabled(!searching_ && anyBoxTicked()); }

void TfrmSearch::busyChanged(bool busy) {
  for (QWidget* w : std::initializer_list<QWidget*>{btGotoContact, btHelp, btExit, edSearch, rbContact, rbEvents})
    w->setEnabled(!busy);
  GotoContact->setEnabled(!busy);
  // Goto event is offered only in events mode.
  btGotoEvent->setEnabled(!busy && !contactMode());
  GotoEventnote->setEnabled(!busy && !contactMode());
  btMarkAll->setEnabled(!busy);
  btSearch->setEnabled(!busy && anyBoxTicked());
  if (!busy) edSearch->setFocus();
}

void TfrmSearch::btSearchClick() {
  if (searching_) return;
  if (utility::IsBlankText(edSearch->text())) {
    utility::ShowErrorBox(tr8(kBlankSearch), this);
    edSearch->setFocus();
    return;
  }
  // Without both tables (FormShow failed to open them) the click does nothing.
  if (!tblSearch || !tblEvent) return;
  const bool contacts = contactMode();
  TextSearch search;
  search.text = edSearch->text();
  search.caseSensitive = cbCaseSensitive->isChecked();
  search.database = chosenDatabase();
  search.boxes = 0;
  const QList<QCheckBox*> panel = contacts ? contactBoxes() : eventBoxes();
  const unsigned all = contacts ? unsigned(sfAllContactFields) : unsigned(skAllKinds);
  // Box i (from 1) sets bit i − 1, and Everything sets them all. In the events panel, Letters
  // (index 2) and Notes (index 5) give 0x12.
  if (panel.first()->isChecked()) search.boxes = all;
  for (int i = 1; i < panel.size(); ++i)
    if (panel[i]->isChecked()) search.boxes |= 1u << (i - 1);

  searching_ = true;
  showProgressPanel(true);
  startResults();
  // Event keys are appended in the same order as the rows, so row n's key is lbEventKey[n]; in
  // contact mode the list stays empty.
  lbEventKey.clear();
  {
    ui::HourGlass wait;
    grid->setEnabled(false);
    const FoundFn found = [this, contacts](const TextMatch& m) {
      addResult(m.recno, {m.database, m.who, m.field, m.matched});
      if (!contacts) lbEventKey << m.eventKey;
    };
    const StepFn step = [this](int visited, int total) { return stepProgress(visited, total); };
    try {
      // An exception in the walk is shown, and the rows found before it stay listed.
      if (contacts)
        SearchContacts(*tblSearch, search, found, step);
      else
        SearchEvents(*tblEvent, *tblSearch, search, found, step);
    } catch (const std::exception& e) {
      ui::showException(e);
    }
    try {
      // The contacts index is restored after either kind of search, since SearchEvents cleared it;
      // a failure here is ignored.
      tblSearch->setIndexName("LastFirst");
    } catch (const std::exception&) {
    }
    grid->setEnabled(true);
  }
  searching_ = false;
  showProgressPanel(false);
  const bool any = !lbRecno.isEmpty();
  btGotoContact->setEnabled(any);
  GotoContact->setEnabled(any);
  btMarkAll->setEnabled(any);
  btGotoEvent->setEnabled(any && !contacts);
  GotoEventnote->setEnabled(any && !contacts);
  endResults();
  edSearch->setFocus();
}

void TfrmSearch::btGotoEventClick() {
  const int row = grid->currentRow();
  // No current row, or a contact-mode grid (whose key list is empty), shows kNoContact.
  if (row < 0 || row >= lbEventKey.size()) {
    utility::ShowErrorBox(tr8(kNoContact), this);
    return;
  }
  const QString key = lbEventKey[row];
  const QDate date = QDate::fromString(utility::NthCommaField(key, 1), QStringLiteral("yyyy-MM-dd"));
  const QTime time = QTime::fromString(utility::NthCommaField(key, 2), QStringLiteral("hh:mm:ss.zzz"));
  // Fields are taken in EventKeyText's order; Recno is cut to 30 characters and Type to 20.
  const QString recno = utility::NthCommaField(key, 3).left(30);
  const QString type = utility::NthCommaField(key, 4).left(20);
  // Notes and other events go to different handovers, and a handover that is not set makes the
  // click do nothing.
  if (type == QLatin1String("NOTE")) {
    if (handovers.openNote) handovers.openNote(this, date, time, recno);
  } else if (handovers.openEvent) {
    handovers.openEvent(this, date, time, recno, type);
  }
}

void TfrmSearch::btPrintClick() {
  printGrid(SearchPrintTitle(contactMode(), edSearch->text(), chosenDatabase()));
}

// ---- entry ---------------------------------------------------------------------------

void ShowSearch(TfrmMain& main) {
  // No window opens while the main window has no contact.
  if (main.isNullContact()) return;
  QCoreApplication::processEvents();
  TfrmSearch window(&main);
  RunFoundWindow(main, window);
}
