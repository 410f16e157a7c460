#pragma once
// The address-block engine: a contact's mailing address (MailAddr,
// SecondAddr of CONTACT.DB, lines separated by CR LF) rendered from one of the
// six address templates of the SETTINGS.DB row.
//
// A template is a memo of lines; each line mixes fixed text and tags such as
// "<company>" or "<address1>". The engine keeps a table of ten tags with the
// values of the contact being rendered (SetAddressTags), replaces the tags of
// one line (ReplaceAddressTags) and renders a whole template, dropping lines
// that come out blank (FillAddressMemo), so a line whose tags are all empty
// for a contact disappears. The city, state, zip and country tags are spelt as
// the user's own captions of those fields, in lower case: the caption
// "Postal Code" gives the tag "<postal code>".
//
// Rendering a contact (RenderContactAddress follows these steps):
//   1. the full name: the first name and a blank when the first name is not
//      blank, then the last name when it is not blank;
//   2. SetAddressTags with the contact's fields and the settings;
//   3. the format: FormatWhich when it is 1 or more, else the one its country
//      or zip tells (AddressFormatOf); when neither tells, the caller may ask
//      the user (when FormatAsk is set), else FormatWhich is used;
//   4. the template of that format rendered into the target field, upper-cased
//      when the settings say so (Flag2). Without a format the target is left
//      as it was.
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dbe {
class Cursor;
class Field;
}  // namespace dbe

namespace common {

// ---- the tag table --------------------------------------------------------------

inline constexpr int kAddressTagCount = 10;
inline constexpr int kAddressTagLength = 15;     // longer tags are cut
inline constexpr int kAddressValueLength = 60;   // longer values are cut
inline constexpr int kAddressLineLength = 200;   // a template line is cut to this

struct AddressTag {
  QString tag;
  QString value;
};

// The contact values the tags stand for.
struct AddressValues {
  QString company;
  QString salutation;  // Salut ("Mr.", "Dr.")
  QString fullName;    // see ContactFullName
  QString honor;       // honorific after the name ("Ph.D.")
  QString title;
  QString address1;
  QString address2;
  QString city;
  QString state;
  QString zip;
  QString country;
  QString dear;        // informal salutation
};

// The user's captions of the city, state, zip and country fields (lblCity,
// lblState, lblZip, lblCountry of SETTINGS.DB).
struct AddressLabels {
  QString city = QStringLiteral("City");
  QString state = QStringLiteral("State");
  QString zip = QStringLiteral("Zip");
  QString country = QStringLiteral("Country");
};

// Fills the tag table, in this order:
//   <company>, <name>, <title>, <address1>, <address2>, <city label>,
//   <state label>, <zip label>, <country label>, <dear>
// "<name>" is the salutation and a blank (when useSalutation and the
// salutation is not empty), the full name, then a blank and the honorific when
// useHonor (the blank comes even when the honorific is empty).
void SetAddressTags(const AddressValues& values, bool useSalutation, bool useHonor, const AddressLabels& labels);
// SetAddressTags with a fixed sample contact, salutation and honorific both
// used, for previews of a template.
void SetSampleAddressTags(const AddressLabels& labels);
// The sample contact SetSampleAddressTags uses.
AddressValues SampleAddressValues();
// The tag table as last filled (empty tags and values before the first fill).
const std::array<AddressTag, kAddressTagCount>& AddressTagTable();

// The line, cut to 200 characters, with its tags replaced by their values.
// Tags are found without regard to case. At most four occurrences of each tag
// are replaced; text between angle brackets that is no tag stays as it is.
// Only the template's own text is searched: a value that holds something
// looking like a tag (a company called "<dear> Ltd") is inserted as it is.
// The result stays within 200 characters.
QString ReplaceAddressTags(const QString& line);

// Renders template lines with the current tag table: each line replaced,
// upper-cased when upperCase, and dropped when the result is blank text.
QStringList FillAddressMemo(const QStringList& templateLines, bool upperCase);
// The same on a template memo (CR LF, LF or CR line ends); the result's lines
// are joined with CR LF.
QString FillAddressMemo(const QString& templateText, bool upperCase);
// Clears the target field and writes the rendered template into it (the
// field's cursor must be in edit or insert mode).
void FillAddressMemo(const QString& templateText, dbe::Field& target, bool upperCase);

// ---- address formats --------------------------------------------------------------

// 0 United States, 1 Canada, 2 United Kingdom, 3 Latin America, 4 Europe,
// 5 Special; below 0: no format.
enum AddressFormat { kFormatNone = -1, kFormatUS = 0, kFormatCanada, kFormatUK, kFormatLatin, kFormatEurope,
                     kFormatSpecial };
inline constexpr int kAddressFormatCount = 6;

// The format a contact's country or zip tells: with a country, 0, 1 or 2 for a
// United States, Canada or United Kingdom name, else -1; without one, 0 for a
// US zip code, 1 for a Canadian postal code, else -1. Formats 3 to 5 are never
// guessed.
int AddressFormatOf(const QString& zip, const QString& country);
// "FormatUS", "FormatCanada", "FormatUK", "FormatLatin", "FormatEurope",
// "FormatSpecial" for formats 0 to 5; empty for any other number.
QString AddressFormatField(int format);
// The tag a label stands for in the templates: "<" + the label in lower case
// + ">", cut to kAddressTagLength characters.
QString AddressLabelTag(const QString& label);

// ---- rendering a contact ----------------------------------------------------------

// The rendering settings of the SETTINGS.DB row.
struct AddressSettings {
  int formatWhich = 0;         // FormatWhich: the format to use; below 1 = by the contact
  bool useSalutation = false;  // FormatSalut
  bool useHonor = false;       // FormatHonor
  bool askFormat = false;      // FormatAsk
  bool upperCase = false;      // Flag2
  AddressLabels labels;        // lblCity, lblState, lblZip, lblCountry
  std::array<QString, kAddressFormatCount> templates;  // FormatUS .. FormatSpecial

  // Reads the row the cursor stands on. A field the row lacks keeps the
  // default above; labels are trimmed on the right.
  static AddressSettings read(const dbe::Cursor& settingsRow);
};

// The first name and a blank when the first name is not blank text, then the
// last name when it is not blank text.
QString ContactFullName(const QString& firstName, const QString& lastName);

// The contact fields a rendering reads from a CONTACT.DB row (Company, Salut,
// FirstName/LastName, Honor, Title, Addr1, Addr2, City, State, Zip, Country,
// Dear); fields the row lacks are empty.
AddressValues ContactAddressValues(const dbe::Cursor& contactRow);
// The contact fields ContactAddressValues reads, for a walk that renders
// many contacts and reads only the fields it uses.
const std::vector<std::string>& ContactAddressFields();
inline constexpr size_t kContactAddressFieldCount = 13;

// Asked for the format of a contact whose format cannot be told (0-5); it is
// given the contact's city, state, zip and country.
using AskAddressFormat = std::function<int(const QString& city, const QString& state, const QString& zip,
                                           const QString& country)>;

// Step 3 above: the format to render a contact with; below 0 when none.
// `ask` is used only when it is set and the settings' askFormat is on.
int ChooseAddressFormat(const AddressSettings& settings, const AddressValues& values,
                        const AskAddressFormat& ask = {});

// Steps 2 and 4: fills the tags and renders the format's template. Without a
// format (below 0 or above 5) the result is empty and `rendered` false.
QString RenderAddress(const AddressSettings& settings, const AddressValues& values, int format,
                      bool* rendered = nullptr);

// The whole sequence on the contact row the cursor stands on: the address is
// written into `targetField` (MailAddr or SecondAddr); the cursor must be in
// edit or insert mode. Returns false and leaves the field as it was when no
// format is known.
bool RenderContactAddress(dbe::Cursor& contactRow, const AddressSettings& settings,
                          std::string_view targetField = "MailAddr", const AskAddressFormat& ask = {});
// The same address rendered once into each of `targetFields`.
bool RenderContactAddress(dbe::Cursor& contactRow, const AddressSettings& settings,
                          std::initializer_list<std::string_view> targetFields, const AskAddressFormat& ask = {});

// RenderContactAddress for the rows of one walk: the cursor's fields are
// looked up once, so the cursor must stay open while the renderer is used
// (and the settings must outlive it).
class ContactAddressRenderer {
 public:
  ContactAddressRenderer(dbe::Cursor& contactRow, const AddressSettings& settings,
                         std::vector<std::string_view> targetFields);
  // The row the cursor stands on, as RenderContactAddress renders it.
  bool render(const AskAddressFormat& ask = {});

 private:
  dbe::Cursor& row_;
  const AddressSettings& settings_;
  std::array<const dbe::Field*, kContactAddressFieldCount> sources_;
  std::vector<std::pair<std::string, dbe::Field*>> targets_;   // nullptr: no such field
};

}  // namespace common
