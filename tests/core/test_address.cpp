// The address-block engine: tag replacement, template rendering, the format
// of a contact, and whole contacts rendered from the delivered data and from
// rows built here.
#include "core/Address.h"

#include "Tables.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

using namespace common;

namespace {

using testenv::openDataFolder;
using testenv::openTable;

// This reads a field through the cursor and converts it from UTF-8 for comparison with the QString
// results.
QString text(const dbe::Cursor& c, const char* field) { return QString::fromStdString(c.fieldByName(field).asString()); }

// This is the contact behind most cases. Its second address line and country are empty, so
// templates can show what becomes of empty tags.
AddressValues person() {
  AddressValues v;
  v.company = QStringLiteral("Acme Tools");
  v.salutation = QStringLiteral("Dr.");
  v.fullName = QStringLiteral("Jane Roe");
  v.honor = QStringLiteral("M.D.");
  v.title = QStringLiteral("Buyer");
  v.address1 = QStringLiteral("1 Elm St");
  v.address2 = QString();
  v.city = QStringLiteral("Dayton");
  v.state = QStringLiteral("OH");
  v.zip = QStringLiteral("45402");
  v.country = QString();
  v.dear = QStringLiteral("Jane");
  return v;
}

}  // namespace

// Tag rules, one line at a time.
TEST(AddressTags, ReplaceOneLine) {
  // Each case sets the tag values and options, then replaces one line. Empty labels mean the
  // default captions.
  struct Case {
    const char* what;
    AddressValues values;
    bool useSalutation, useHonor;
    AddressLabels labels;
    QString line;
    QString expected;
  };
  AddressValues noHonor = person();
  noHonor.honor.clear();
  AddressValues noSalut = person();
  noSalut.salutation.clear();
  AddressValues tagInValue = person();
  tagInValue.company = QStringLiteral("<dear> & <CITY> Ltd");
  AddressValues longValue = person();
  // The company is 70 characters, so the 60-character cut on values is visible in the result.
  longValue.company = QString(70, QLatin1Char('c'));
  AddressLabels postal;
  // With these captions the postal label becomes a tag, and the city caption yields the 15
  // characters "<town or munici" with no closing bracket. In the case below, "<zip>" is then left
  // untouched.
  postal.zip = QStringLiteral("Postal Code");
  postal.city = QStringLiteral("Town or municipality");  // tag cut to 15 characters
  // This is 195 characters plus the 6-character tag, 201 in all. Cutting to 200 first leaves
  // "<name" without its closing bracket, so nothing is replaced.
  const QString longLine = QString(195, QLatin1Char('x')) + QStringLiteral("<name>");
  // This is 190 characters plus the 9-character tag, 199 in all. Replacing the tag with the
  // 10-character company gives exactly 200, which the size check after the loop confirms.
  const QString growing = QString(190, QLatin1Char('x')) + QStringLiteral("<company>");

  // In the first case, the honorific option adds a blank even when the honorific is empty, hence
  // the trailing blank. An empty salutation adds no blank before the name. A tag given five times
  // is replaced only four times.
  const std::vector<Case> cases = {
      {"salutation, name, blank for the empty honorific", noHonor, true, true, {}, "<name>", "Dr. Jane Roe "},
      {"both options off", person(), false, false, {}, "<name>", "Jane Roe"},
      {"empty salutation gives no leading blank", noSalut, true, false, {}, "<name>", "Jane Roe"},
      {"honorific only", person(), false, true, {}, "<name>", "Jane Roe M.D."},
      {"tags in any case", person(), false, false, {}, "<COMPANY> / <Title>", "Acme Tools / Buyer"},
      {"the US city line", person(), false, false, {}, "<city>, <state>  <zip>", "Dayton, OH  45402"},
      {"a tag twice", person(), false, false, {}, "<dear> and <dear>", "Jane and Jane"},
      {"at most four of one tag", person(), false, false, {}, "<dear><dear><dear><dear><dear>",
       "JaneJaneJaneJane<dear>"},
      {"unknown tags stay", person(), false, false, {}, "<fax> <state>", "<fax> OH"},
      {"label tags follow the captions", person(), false, false, postal, "<postal code> <zip> <town or munici",
       "45402 <zip> Dayton"},
      {"values are not searched for tags", tagInValue, false, false, {}, "<company>, <dear>",
       "<dear> & <CITY> Ltd, Jane"},
      {"values are cut to 60 characters", longValue, false, false, {}, "<company>!", QString(60, 'c') + "!"},
      {"a long line is cut before replacement", person(), false, false, {}, longLine, longLine.left(200)},
      {"the result stays within 200 characters", person(), false, false, {}, growing,
       QString(190, 'x') + QStringLiteral("Acme Tools")},
      {"no tags", person(), false, false, {}, "Attn: accounts", "Attn: accounts"},
  };
  // SetAddressTags fills state that ReplaceAddressTags reads afterwards, so every case sets its
  // tags before replacing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetAddressTags(c.values, c.useSalutation, c.useHonor, c.labels);
    EXPECT_EQ(ReplaceAddressTags(c.line), c.expected);
  }
  EXPECT_EQ(ReplaceAddressTags(growing).size(), 200);
}

TEST(AddressTags, FillDropsBlankLinesAndUpperCases) {
  // The template has seven lines, each ending in CR LF, so an empty line follows the last one.
  const QString tmpl = QStringLiteral("<name>\r\n<title>\r\n<company>\r\n<address1>\r\n<address2>\r\n"
                                      "<city>, <state>  <zip>\r\n<country>\r\n");
  AddressValues v = person();
  v.title.clear();
  SetAddressTags(v, true, false, {});
  // The empty title, second address line and country drop out, as does the empty line after the
  // final CR LF. The result therefore has no closing line end. With the honorific option off, the
  // name has no trailing blank.
  EXPECT_EQ(FillAddressMemo(tmpl, false),
            QStringLiteral("Dr. Jane Roe\r\nAcme Tools\r\n1 Elm St\r\nDayton, OH  45402"));
  EXPECT_EQ(FillAddressMemo(tmpl, true),
            QStringLiteral("DR. JANE ROE\r\nACME TOOLS\r\n1 ELM ST\r\nDAYTON, OH  45402"));
  // LF-only templates read the same; a line of blanks around empty tags goes,
  // fixed text keeps its line.
  EXPECT_EQ(FillAddressMemo(QStringLiteral("<address2>\n  <country> \nc/o <address2>"), false),
            QStringLiteral("c/o "));
  EXPECT_EQ(FillAddressMemo(QString(), false), QString());
  // A lone CR, a CR LF and a trailing LF each end one line. The empty line between them is dropped
  // and the rest is joined with CR LF.
  EXPECT_EQ(FillAddressMemo(QStringLiteral("a\rb\r\n\r\nc\n"), false), QStringLiteral("a\r\nb\r\nc"));

  // The sample contact fills every line of the template.
  SetSampleAddressTags({});
  // With the sample values no line is blank, so splitting on CR LF gives all seven lines.
  EXPECT_EQ(FillAddressMemo(tmpl, false).split(QStringLiteral("\r\n")).size(), 7);
  // The table entry at index 1 holds the name value as the sample sets it, with salutation before
  // and honorific after.
  EXPECT_EQ(AddressTagTable()[1].value, QStringLiteral("Mr. John Sample Ph.D."));
}

namespace {

// The rules of tag replacement written out plainly: the line as a list of
// copied segments, each replacement splitting one. The engine's rendering
// must give the very same text.
struct PlainSegment {
  // The text is a copy of part of the line or of a value.
  QString text;
  // Only pieces of the original line are searched for tags. Inserted values are not, so a tag
  // inside a value stays as typed.
  bool searchable;
};

// This walks the segments, adding up their lengths. The first segment that does not fit in the
// room left under kAddressLineLength is cut to that room, and every later segment is dropped. For
// example, with a limit of 200 and segments of 190, 10 and 5 characters, the third is cut to empty
// and remains last.
void plainCap(QList<PlainSegment>& segments) {
  qsizetype used = 0;
  for (qsizetype i = 0; i < segments.size(); ++i) {
    const qsizetype room = kAddressLineLength - used;
    if (segments[i].text.size() > room) {
      segments[i].text.truncate(room);
      segments.resize(i + 1);
      return;
    }
    used += segments[i].text.size();
  }
}

// The line is first cut to kAddressLineLength. Then at most four passes run while a searchable
// segment still holds '<'. Each pass tries every tag in table order and replaces only its first
// case-insensitive occurrence. So "<dear>" five times becomes the value four times followed by
// "<dear>".
QString plainReplace(const QString& line) {
  QList<PlainSegment> segments{PlainSegment{line.left(kAddressLineLength), true}};
  auto searchableLt = [&] {
    for (const PlainSegment& p : segments)
      if (p.searchable && p.text.contains(QLatin1Char('<'))) return true;
    return false;
  };
  for (int pass = 0; pass < 4 && searchableLt(); ++pass) {
    for (const AddressTag& entry : AddressTagTable()) {
      // An empty tag would match at position 0 of every segment and insert its value at the front.
      if (entry.tag.isEmpty()) continue;
      for (qsizetype i = 0; i < segments.size(); ++i) {
        if (!segments[i].searchable) continue;
        const qsizetype at = segments[i].text.indexOf(entry.tag, 0, Qt::CaseInsensitive);
        if (at < 0) continue;
        const QString before = segments[i].text.left(at), after = segments[i].text.mid(at + entry.tag.size());
        // The found tag splits its segment into three: the text before (searchable), the value
        // (never searched again) and the text after (searchable).
        segments[i] = PlainSegment{before, true};
        segments.insert(i + 1, PlainSegment{entry.value, false});
        segments.insert(i + 2, PlainSegment{after, true});
        plainCap(segments);
        // Only the first occurrence of a tag is replaced in each pass; a later one waits for the
        // next pass.
        break;
      }
    }
  }
  QString out;
  for (const PlainSegment& p : segments) out += p.text;
  return out;
}

// The template is split at CR, LF or CR LF, with a CR LF pair counting as one line end, and the
// last piece is kept even when empty. Each line is replaced and then upper-cased if asked. Blank
// lines are dropped and the rest is joined with CR LF.
QString plainFill(const QString& templateText, bool upperCase) {
  QStringList lines;
  QString line;
  for (qsizetype i = 0; i < templateText.size(); ++i) {
    const QChar c = templateText.at(i);
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
      line += c;
      continue;
    }
    lines << line;
    line.clear();
    if (c == QLatin1Char('\r') && i + 1 < templateText.size() && templateText.at(i + 1) == QLatin1Char('\n')) ++i;
  }
  lines << line;
  QStringList out;
  for (const QString& l : lines) {
    QString r = plainReplace(l);
    if (upperCase) r = r.toUpper();
    // Blank text is made of backspaces, line ends and blanks alone.
    const bool blank = std::all_of(r.begin(), r.end(), [](QChar ch) {
      return ch == QChar(8) || ch == QChar(10) || ch == QChar(13) || ch == QChar(32);
    });
    if (!blank) out << r;
  }
  return out.join(QStringLiteral("\r\n"));
}

}  // namespace

// Varied contacts and templates (tags repeated and in any case, empty
// fields, upper case, text beyond ASCII, values and lines past their
// lengths, tags inside values, every kind of line end): the rendering gives
// what the plain rules give, line by line and for whole templates.
TEST(AddressTags, RenderingMatchesThePlainRules) {
  // A fixed seed makes every run try the same 400 contacts and templates, so a failure can be
  // repeated.
  QRandomGenerator random(20261214);
  // The words include an empty value, tag-like text, 75 characters (past the 60-character value
  // cut) and 230 characters (past the 200-character line cut).
  const QStringList words = {QString(),
                             QStringLiteral("Acme"),
                             QStringLiteral("Straße"),
                             QStringLiteral("Ærøskøbing"),
                             QStringLiteral("Ελλάδα"),
                             QStringLiteral("東京都"),
                             QStringLiteral("\U0001F3E0 Home"),
                             QStringLiteral("<dear>"),
                             QStringLiteral("<COMPANY> & <zip"),
                             QStringLiteral("  "),
                             QStringLiteral("ﬁnance"),
                             QString(75, QLatin1Char('w')),
                             QString(230, QChar(0x00e9))};
  // This joins 0 to 2 random words with a blank; 0 words leaves the field empty.
  auto value = [&] {
    QString v;
    const int n = random.bounded(3);
    for (int i = 0; i < n; ++i) v += (i ? QStringLiteral(" ") : QString()) + words[random.bounded(words.size())];
    return v;
  };
  // The pieces mix tags in several cases, tags for the custom captions, caption tags cut short, a
  // lone '<', unknown tags and 120 characters of filler.
  const QStringList pieces = {QStringLiteral("<company>"), QStringLiteral("<NAME>"),     QStringLiteral("<Title>"),
                              QStringLiteral("<address1>"), QStringLiteral("<address2>"), QStringLiteral("<city>"),
                              QStringLiteral("<state>"),   QStringLiteral("<zip>"),      QStringLiteral("<country>"),
                              QStringLiteral("<dear>"),    QStringLiteral("<código postal>"),
                              QStringLiteral("<a very long c"), QStringLiteral(", "),    QStringLiteral("  "),
                              QStringLiteral("<fax>"),     QStringLiteral("<"),          QStringLiteral("c/o "),
                              QStringLiteral("Ünïcødé "),  QString(120, QLatin1Char('x')), QStringLiteral("<dear><dear>"),
                              // letters that match others without regard to case
                              QStringLiteral("<ſtate>"),   QStringLiteral("<\u212Aanton>"), QStringLiteral("<CİTY>"),
                              QStringLiteral("<ΣΤΆΤΕ>"),   QStringLiteral("<<zip>>"),    QStringLiteral("<\U0001F3E0>"),
                              QStringLiteral("<A\U0001F3E0\U0001F3E0\U0001F3E0\U0001F3E0\U0001F3E0\U0001F3E0\U0001F3E0>")};
  // A double CR LF puts an empty line inside the template.
  const QStringList ends = {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\r\n\r\n")};
  AddressLabels custom;
  custom.zip = QStringLiteral("Código Postal");
  custom.city = QStringLiteral("A very long city caption");
  custom.state = QStringLiteral("Kanton");
  custom.country = QStringLiteral("a\U0001F3E0\U0001F3E0\U0001F3E0\U0001F3E0\U0001F3E0\U0001F3E0\U0001F3E0\U0001F3E0");
  for (int round = 0; round < 400; ++round) {
    AddressValues v;
    for (QString* f : {&v.company, &v.salutation, &v.fullName, &v.honor, &v.title, &v.address1, &v.address2, &v.city,
                       &v.state, &v.zip, &v.country, &v.dear})
      *f = value();
    // Every third round, starting with round 0, uses the custom captions. The two random bits turn
    // the salutation and honorific options on or off.
    SetAddressTags(v, random.bounded(2), random.bounded(2), round % 3 ? AddressLabels{} : custom);
    QString tmpl;
    const int lines = random.bounded(9);
    for (int l = 0; l < lines; ++l) {
      const int n = random.bounded(14);
      for (int i = 0; i < n; ++i) tmpl += pieces[random.bounded(pieces.size())];
      // The last line gets a line end only half the time, so templates with and without a closing
      // line end are both tried.
      if (l + 1 < lines || random.bounded(2)) tmpl += ends[random.bounded(ends.size())];
    }
    SCOPED_TRACE(tmpl.toStdString());
    // The alternation tries CR LF before a lone CR or LF, so the pair counts as one line end, as
    // in plainFill.
    const QStringList split = tmpl.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const bool upper : {false, true}) {
      EXPECT_EQ(FillAddressMemo(tmpl, upper), plainFill(tmpl, upper));
      // The list form of FillAddressMemo takes lines already split and must give the same result
      // once joined with CR LF.
      EXPECT_EQ(FillAddressMemo(split, upper).join(QStringLiteral("\r\n")), plainFill(tmpl, upper));
    }
    for (const QString& line : split) EXPECT_EQ(ReplaceAddressTags(line), plainReplace(line));
  }
}

// A non-blank country decides the format before the zip. For example, "K1A 0B1" with "USA" gives
// the US format. A country of only blanks counts as none, so the zip decides.
TEST(AddressFormat, ByCountryOrZip) {
  struct Case {
    const char* zip;
    const char* country;
    int expected;
  };
  const Case cases[] = {
      {"", "usa", kFormatUS},          {"12345-6789", "", kFormatUS}, {"K1A 0B1", "", kFormatCanada},
      {"75001", "France", kFormatNone}, {"", "Canada", kFormatCanada}, {"K1A 0B1", "USA", kFormatUS},
      {"SW1A 1AA", "", kFormatNone},   {"", "", kFormatNone},        {"43215", "   ", kFormatUS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zip) + " / " + c.country);
    EXPECT_EQ(AddressFormatOf(QString::fromUtf8(c.zip), QString::fromUtf8(c.country)), c.expected);
  }
  const char* fields[] = {"FormatUS", "FormatCanada", "FormatUK", "FormatLatin", "FormatEurope", "FormatSpecial"};
  // Format numbers map to setting field names in this order; the expectations below show that -1
  // and 6 give an empty name.
  for (int f = 0; f < kAddressFormatCount; ++f) EXPECT_EQ(AddressFormatField(f), QLatin1String(fields[f]));
  EXPECT_EQ(AddressFormatField(-1), QString());
  EXPECT_EQ(AddressFormatField(6), QString());
}

TEST(AddressFormat, ChosenBySettingsContactOrUser) {
  AddressSettings s;
  AddressValues france = person();
  france.zip = QStringLiteral("75001");
  france.country = QStringLiteral("France");
  int asked = 0;
  QString askedCountry;
  // The callback counts how often the user would be asked and keeps the country it was shown.
  const AskAddressFormat ask = [&](const QString&, const QString&, const QString&, const QString& country) {
    ++asked;
    askedCountry = country;
    return kFormatEurope;
  };

  // A nonzero fixed format is returned as is, whatever the contact holds.
  s.formatWhich = kFormatLatin;  // a fixed format wins over the contact
  EXPECT_EQ(ChooseAddressFormat(s, person(), ask), kFormatLatin);
  s.formatWhich = 0;
  EXPECT_EQ(ChooseAddressFormat(s, person(), ask), kFormatUS);      // told by the zip
  EXPECT_EQ(ChooseAddressFormat(s, france, ask), kFormatUS);        // not asking: FormatWhich
  s.askFormat = true;
  // With askFormat on but no callback given, no question is asked and the result stays as it was
  // without asking.
  EXPECT_EQ(ChooseAddressFormat(s, france, {}), kFormatUS);         // caller does not ask
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(ChooseAddressFormat(s, france, ask), kFormatEurope);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(askedCountry, QStringLiteral("France"));
}

// Every delivered contact's mailing address is what the delivered settings
// render from its fields.
TEST(AddressRendering, DeliveredContactsRenderTheirMailingAddress) {
  dbe::Database& db = openDataFolder();
  auto settings = openTable(db, "SETTINGS.DB");
  const AddressSettings s = AddressSettings::read(*settings);
  EXPECT_EQ(s.labels.zip, QStringLiteral("Zip"));
  auto contacts = openTable(db, "CONTACT.DB");
  int count = 0, canadian = 0;
  // Each delivered contact row is rendered and compared with the mailing address stored in it.
  for (contacts->first(); !contacts->eof(); contacts->next()) {
    SCOPED_TRACE(contacts->fieldByName("Recno").asString());
    const AddressValues v = ContactAddressValues(*contacts);
    const int format = ChooseAddressFormat(s, v);
    if (format == kFormatCanada) ++canadian;
    bool rendered = false;
    EXPECT_EQ(RenderAddress(s, v, format, &rendered), text(*contacts, "MailAddr"));
    EXPECT_TRUE(rendered);
    ++count;
  }
  // These bounds make sure the delivered data was actually read and that the Canadian format was
  // exercised at least once.
  EXPECT_GT(count, 50);
  EXPECT_GE(canadian, 1);
}

// The whole sequence on a row built here, written into the row's field.
TEST(AddressRendering, ContactRowIntoItsAddressField) {
  dbe::Database& db = openDataFolder();
  auto settings = openTable(db, "SETTINGS.DB");
  AddressSettings s = AddressSettings::read(*settings);
  // The chained assignment turns on all three options.
  s.useSalutation = s.useHonor = s.upperCase = true;
  // This template has seven lines.
  s.templates[kFormatUK] = QStringLiteral("<name>\r\n<company>\r\n<address1>\r\n<address2>\r\n<city>\r\n<zip>\r\n<country>");

  auto contacts = openTable(db, "CONTACT.DB");
  // The row is appended and filled while in insert mode. The address is rendered into MailAddr
  // before post, so it is saved with the row.
  contacts->append();
  const std::pair<const char*, const char*> row[] = {
      {"Recno", "TESTROW1"}, {"DB", "FITNESS"},      {"FirstName", "Ann"},     {"LastName", "Lee"},
      {"Salut", "Ms."},      {"Honor", ""},          {"Company", "Lee & Co"},  {"Addr1", "2 High St"},
      {"City", "Leeds"},     {"Zip", "LS1 4AP"},     {"Country", "England"},   {"SecondAddr", "kept"}};
  for (const auto& [f, v] : row) contacts->fieldByName(f).setAsString(v);
  ASSERT_TRUE(RenderContactAddress(*contacts, s, "MailAddr"));
  contacts->post();
  ASSERT_TRUE(contacts->findKey({std::string("TESTROW1")}));
  // The empty honorific still leaves a blank after the name, everything is upper-cased, and the
  // empty second address line is dropped.
  EXPECT_EQ(text(*contacts, "MailAddr"), QStringLiteral("MS. ANN LEE \r\nLEE & CO\r\n2 HIGH ST\r\nLEEDS\r\nLS1 4AP\r\nENGLAND"));

  // Without a format the field is left as it was.
  contacts->edit();
  contacts->fieldByName("Country").setAsString("France");
  s.formatWhich = -1;
  EXPECT_FALSE(RenderContactAddress(*contacts, s, "SecondAddr"));
  s.askFormat = true;
  EXPECT_FALSE(RenderContactAddress(*contacts, s, "SecondAddr",
                                    [](const QString&, const QString&, const QString&, const QString&) { return -1; }));
  EXPECT_EQ(text(*contacts, "SecondAddr"), QStringLiteral("kept"));
  // A callback returning 2 picks "FormatUK" by the order checked earlier, so the template set
  // above renders again, now ending in the new country.
  EXPECT_TRUE(RenderContactAddress(*contacts, s, "SecondAddr",
                                   [](const QString&, const QString&, const QString&, const QString&) { return 2; }));
  EXPECT_EQ(text(*contacts, "SecondAddr"), QStringLiteral("MS. ANN LEE \r\nLEE & CO\r\n2 HIGH ST\r\nLEEDS\r\nLS1 4AP\r\nFRANCE"));
  // Cancel discards this edit, so the posted row keeps its earlier values.
  contacts->cancel();
}
