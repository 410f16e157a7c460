// The dialing rules on the settings row and the exchange list of a fresh
// data folder: classification, prefixes and suffixes, the special-exchange
// methods, keypad digits and the exchanges the user's choices store.
#include "comms/Dialsys.h"

#include "comms/Dial.h"

#include "Tables.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace dialsys;

// Every test starts from the opened data folder with an emptied exchange list and a settings row
// with area code 212, outside line "9,", local prefix "*7" and local suffix "#L". The dialsys
// functions under test read the settings and exchange cursors directly.
struct DialRules : ::testing::Test {
  void SetUp() override {
    dbe::Database& db = testenv::openDataFolder();
    settings = testenv::openTable(db, "SETTINGS.DB");
    exchange = testenv::openTable(db, "EXCHANGE.DB");
    // No delivered exchange: each test says which it needs.
    for (exchange->first(); !exchange->isEmpty();) exchange->deleteRecord();
    set({{"AreaCode", "212"}, {"OutsideLine", "9,"}, {"LocalPrefix", "*7"}, {"LocalSuffix", "#L"}});
  }

  // All given fields are written in one edit and post, as strings.
  void set(std::initializer_list<std::pair<const char*, const char*>> values) {
    settings->edit();
    for (const auto& [field, value] : values) settings->fieldByName(field).setAsString(value);
    settings->post();
  }
  void setFlag(const char* field, bool on) {
    settings->edit();
    settings->fieldByName(field).setAsBoolean(on);
    settings->post();
  }
  // Inserts a row keyed by the exchange text; "?" in a key acts as a one-digit wildcard in the
  // lookups below.
  void addExchange(const char* key, bool special) {
    exchange->insert();
    exchange->fieldByName("Exchange").setAsString(key);
    exchange->fieldByName("IsSpecial").setAsBoolean(special);
    exchange->post();
  }
  // ParseNumber fills in the area code and exchange it found; callers that need them pass
  // pointers, and others get only the kind.
  CallKind parse(const QString& number, QString* area = nullptr, QString* exch = nullptr) {
    QString a, e;
    const CallKind k = ParseNumber({*settings, *exchange}, number, a, e);
    if (area) *area = a;
    if (exch) *exch = e;
    return k;
  }
  int exchangeRows() { return static_cast<int>(exchange->recordCount()); }

  std::unique_ptr<dbe::Cursor> settings, exchange;
};

// A leading trunk "1" and brackets are dropped before the area code is compared: "1 (212)
// 555-0123" gives area 212 and exchange 555, and 212 matches the setting, so the call is local.
// 800 and 888 areas are toll free and any other area code is long distance. An "011" international
// number has no area or exchange, and an over-long last group leaves the number unparsed.
TEST_F(DialRules, NumbersAreClassifiedWithTheirAreaCodeAndExchange) {
  struct Case {
    const char* number;
    CallKind kind;
    const char* area;
    const char* exchange;
  } cases[] = {
      {"555-0123", kLocal, "", "555"},
      {"(212) 55", kLocal, "", "212"},
      {"212-555-0123", kLocal, "212", "555"},
      {"1-212-555-0123", kLocal, "212", "555"},
      {"(212) 555-0123", kLocal, "212", "555"},
      {"1 (212) 555-0123", kLocal, "212", "555"},
      {"1-800-ABCDEFG", kTollFree, "800", "ABC"},
      {"888-555-0123", kTollFree, "888", "555"},
      {"312-555-0123", kLongDistance, "312", "555"},
      {"011 44 20 7946 0000", kLongDistance, "", ""},
      {"212-555-01234", kUnparsed, "", ""},
      {"(212) 555-0123 ext 45", kLongDistance, "212", "555"},
  };
  for (const Case& c : cases) {
    QString area, exch;
    // Streaming the number labels each failing case.
    EXPECT_EQ(parse(QLatin1String(c.number), &area, &exch), c.kind) << c.number;
    EXPECT_EQ(area, QLatin1String(c.area)) << c.number;
    EXPECT_EQ(exch, QLatin1String(c.exchange)) << c.number;
  }
}

// The list is consulted only for the home area code. An exact three-digit row decides over a
// wildcard row, whichever of the two is special, while a number matching just the wildcard, like
// 554 against "55?", takes the wildcard's kind.
TEST_F(DialRules, AnExactExchangeRowWinsOverItsWildcardBothWays) {
  const QString number = QStringLiteral("1-212-555-0123");
  EXPECT_EQ(parse(number), kLocal);
  addExchange("55?", true);
  EXPECT_EQ(parse(number), kSpecialLocal);
  addExchange("555", false);
  EXPECT_EQ(parse(number), kLocal);
  EXPECT_EQ(parse(QStringLiteral("212-554-0123")), kSpecialLocal);

  addExchange("77?", false);
  addExchange("775", true);
  EXPECT_TRUE(IsSpecialExchange(*exchange, QStringLiteral("775")));
  EXPECT_FALSE(IsSpecialExchange(*exchange, QStringLiteral("774")));
  // A two-digit exchange matches neither the exact row nor the wildcard.
  EXPECT_FALSE(IsSpecialExchange(*exchange, QStringLiteral("77")));
  // Another area code never asks the list.
  EXPECT_EQ(parse(QStringLiteral("312-555-0123")), kLongDistance);
}

// Every prefix starts with the outside line "9,". Local and special local calls use the local
// prefix and suffix whatever the carrier. Long distance adds the named carrier's prefix and
// suffix, or nothing for a name no carrier has. Toll free adds "1" and no suffix, and an unparsed
// number gets only the outside line.
TEST_F(DialRules, PrefixAndSuffixFollowTheKindAndTheCarrier) {
  set({{"Carrier1Name", "ACME"}, {"Carrier1Prefix", "101"}, {"Carrier1Suffix", "#1"},
       {"Carrier2Name", "ACME"}, {"Carrier2Prefix", "102"}, {"Carrier2Suffix", "#2"},
       {"Carrier3Name", ""},     {"Carrier3Prefix", "103"}, {"Carrier3Suffix", "#3"}});
  struct Case {
    int kind;
    const char* carrier;
    const char* prefix;
    const char* suffix;
  } cases[] = {
      {kLocal, "ACME", "9,*7", "#L"},
      {kSpecialLocal, "", "9,*7", "#L"},
      {kLongDistance, "ACME", "9,101", "#2"},   // prefix of the first, suffix of the last
      {kLongDistance, "Other", "9,", ""},
      {kLongDistance, "", "9,103", "#3"},       // an empty name matches the unnamed carrier
      {kTollFree, "ACME", "9,1", ""},
      {kUnparsed, "ACME", "9,", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DialPrefix(*settings, c.kind, QLatin1String(c.carrier)), QLatin1String(c.prefix)) << c.kind << c.carrier;
    EXPECT_EQ(DialSuffix(*settings, c.kind, QLatin1String(c.carrier)), QLatin1String(c.suffix)) << c.kind << c.carrier;
  }
}

// With the home area code 212, a special number is written per method: Method1 replaces the area
// code with "1-", Method2 keeps it, and Method3 puts "1-" in front. A non-special number loses the
// area code whatever the method, and the bracketed form keeps the space after "(212)", giving "1-
// 555-0123".
TEST_F(DialRules, SpecialNumbersAreWrittenByTheChosenMethod) {
  const QString area = QStringLiteral("212");
  const QString dashed = QStringLiteral("212-555-0123");
  const QString bracketed = QStringLiteral("(212) 555-0123");
  struct Case {
    const char* method;
    const QString& number;
    bool special;
    const char* expected;
  } cases[] = {
      {"Method1", dashed, true, "1-555-0123"},
      {"Method2", dashed, true, "212-555-0123"},
      {"Method3", dashed, true, "1-212-555-0123"},
      {"Method1", dashed, false, "555-0123"},
      {"Method3", dashed, false, "555-0123"},
      {"Method1", bracketed, true, "1- 555-0123"},
      {"Method1", bracketed, false, "555-0123"},
  };
  for (const Case& c : cases) {
    // Exactly one method flag is set for each case.
    for (const char* m : {"Method1", "Method2", "Method3"}) setFlag(m, QLatin1String(m) == QLatin1String(c.method));
    EXPECT_EQ(SpecialNumberText(*settings, c.number, area, c.special), QLatin1String(c.expected))
        << c.method << " " << c.number.toStdString() << " " << c.special;
  }
  // No method set dials as the first does; a number without the area code stays as typed.
  for (const char* m : {"Method1", "Method2", "Method3"}) setFlag(m, false);
  EXPECT_EQ(SpecialNumberText(*settings, dashed, area, true), QStringLiteral("1-555-0123"));
  EXPECT_EQ(SpecialNumberText(*settings, QStringLiteral("555-0123"), area, true), QStringLiteral("555-0123"));
}

// Letters map to the phone keypad, with Q on 7 and Z on 9; digits, spaces and punctuation pass
// through. Only the listed codes are toll free, so 877, a two-digit code and an empty code are
// not.
TEST_F(DialRules, KeypadDigitsAndTollFreeAreas) {
  EXPECT_EQ(KeypadDigits(QStringLiteral("1-800-ABCDEFG")), QStringLiteral("1-800-2223334"));
  EXPECT_EQ(KeypadDigits(QStringLiteral("pqrs tuv wxyz, 0")), QStringLiteral("7777 888 9999, 0"));
  for (const char* code : {"800", "700", "500", "888"}) EXPECT_TRUE(IsTollFreeArea(QLatin1String(code))) << code;
  for (const char* code : {"877", "212", "80", ""}) EXPECT_FALSE(IsTollFreeArea(QLatin1String(code))) << code;
}

// StoreExchange updates an existing row instead of adding one: "555" stored special and then
// non-special stays a single row, and "77?" makes the second row, which matches 771.
TEST_F(DialRules, AChoiceStoresOnlyAnExchangeTheListCanHold) {
  StoreExchange(*exchange, QStringLiteral("555"), true);
  ASSERT_EQ(exchangeRows(), 1);
  EXPECT_TRUE(IsSpecialExchange(*exchange, QStringLiteral("555")));
  StoreExchange(*exchange, QStringLiteral("555"), false);
  StoreExchange(*exchange, QStringLiteral("77?"), true);
  EXPECT_EQ(exchangeRows(), 2);
  EXPECT_FALSE(IsSpecialExchange(*exchange, QStringLiteral("555")));
  EXPECT_TRUE(IsSpecialExchange(*exchange, QStringLiteral("771")));

  // With no area code of its own, "Local" on an empty or short number has
  // no exchange to store.
  set({{"AreaCode", ""}});
  // With an empty area code setting, an empty area counts as local, yet the exchanges found in
  // these numbers are not stored.
  for (const char* number : {"", "5", "55-"}) {
    QString area, exch;
    EXPECT_EQ(parse(QLatin1String(number), &area, &exch), kLocal) << number;
    EXPECT_TRUE(IsLocalAreaCode(*settings, area)) << number;
    StoreExchange(*exchange, exch, false);
  }
  // Letters, four digits and a leading wildcard are refused, so the count stays at two.
  for (const char* bad : {"5A5", "ABC", "5555", "?55"}) StoreExchange(*exchange, QLatin1String(bad), false);
  EXPECT_EQ(exchangeRows(), 2);
  // ExchangeFromEntry turns a typed "x" into the stored wildcard "?".
  EXPECT_EQ(ExchangeFromEntry(QStringLiteral("77x")), QStringLiteral("77?"));
  EXPECT_EQ(ExchangeFromEntry(QStringLiteral("775")), QStringLiteral("775"));
}

// End to end, ProposeDigits picks the kind, prefix, number and suffix, and DialString joins them
// after the outside line into the modem command. Local numbers lose their trunk and area code.
// Carrier ACME's prefix "1" replaces a typed trunk "1", while the "10-10-288" prefix keeps it.
// Letters become keypad digits, toll free always gets one "1", a "+" becomes "011", and unparsed
// text is sent as typed.
TEST_F(DialRules, TypedNumbersReachTheModemWithOneTrunkOneAndTheirPlus) {
  set({{"LocalPrefix", ""}, {"LocalSuffix", ""},
       {"Carrier1Name", "ACME"}, {"Carrier1Prefix", "1"}, {"Carrier1Suffix", ""},
       {"Carrier2Name", "Dial"}, {"Carrier2Prefix", "10-10-288"}, {"Carrier2Suffix", ""},
       {"Carrier3Name", "Spare"}});
  // Method1 is chosen and "77?" is special, so 212-775-0100 is dialled as "1-775-0100".
  for (const char* m : {"Method1", "Method2", "Method3"}) setFlag(m, QLatin1String(m) == QLatin1String("Method1"));
  addExchange("77?", true);
  struct Case {
    const char* typed;
    const char* carrier;
    CallKind kind;
    const char* modem;   // what the modem is sent to dial
  } cases[] = {
      {"555-0123", "ACME", kLocal, "ATDT9, 555-0123"},
      {"212-555-0123", "ACME", kLocal, "ATDT9, 555-0123"},
      {"1-212-555-0123", "ACME", kLocal, "ATDT9, 555-0123"},
      {"(212) 555-0123", "ACME", kLocal, "ATDT9, 555-0123"},
      {"212-775-0100", "ACME", kSpecialLocal, "ATDT9, 1-775-0100"},
      {"312-555-0123", "ACME", kLongDistance, "ATDT9,1 312-555-0123"},
      {"1-312-555-0123", "ACME", kLongDistance, "ATDT9,1 312-555-0123"},
      {"1 (312) 555-0123", "ACME", kLongDistance, "ATDT9,1 (312) 555-0123"},
      {"312-555-0123", "None", kLongDistance, "ATDT9, 312-555-0123"},
      {"1-312-555-0123", "Dial", kLongDistance, "ATDT9,10-10-288 1-312-555-0123"},
      {"1-312-GOT-MILK", "ACME", kLongDistance, "ATDT9,1 312-468-6455"},
      {"1-800-FLOWERS", "ACME", kTollFree, "ATDT9,1 800-3569377"},
      {"1 800 FLOWERS", "ACME", kTollFree, "ATDT9,1 800 3569377"},
      {"800-FLOWERS", "ACME", kTollFree, "ATDT9,1 800-3569377"},
      {"1-800-ABCDEFG", "None", kTollFree, "ATDT9,1 800-2223334"},
      {"800-555-0199", "None", kTollFree, "ATDT9,1 800-555-0199"},
      {"1-888-555-0199", "None", kTollFree, "ATDT9,1 888-555-0199"},
      {"(800) 555-0199", "None", kTollFree, "ATDT9,1 (800) 555-0199"},
      {"+44 20 7946 0000", "None", kLongDistance, "ATDT9, 01144 20 7946 0000"},
      {" +44 (20) 7946 0000", "None", kLongDistance, "ATDT9, 01144 (20) 7946 0000"},
      {"+61 2", "None", kLongDistance, "ATDT9, 01161 2"},
      {"011 44 20 7946 0000", "None", kLongDistance, "ATDT9, 011 44 20 7946 0000"},
      {"555-0123,,45", "None", kUnparsed, "ATDT9, 555-0123,,45"},
      {"212-555-01234", "ACME", kUnparsed, "ATDT9, 212-555-01234"},
  };
  // Each case also checks that no "1" is doubled after the outside line and that a number typed
  // with "+" reaches the modem with "011".
  const auto check = [this](const Case& c) {
    SCOPED_TRACE(c.typed);
    const DialDigits d = ProposeDigits({*settings, *exchange}, QLatin1String(c.typed), QLatin1String(c.carrier));
    EXPECT_EQ(d.kind, c.kind);
    const QString outside = settings->fieldByName("OutsideLine").asString().c_str();
    const QString modem = dial::ModemDialCommand(true) + dial::DialString(3, outside, d.prefix, d.number, d.suffix);
    EXPECT_EQ(modem, QLatin1String(c.modem));
    // Skipping the command and the outside line keeps an outside line ending in "1" from counting
    // as a trunk digit.
    const QString afterOutside = modem.mid(dial::ModemDialCommand(true).size() + outside.size());
    EXPECT_FALSE(afterOutside.contains(QLatin1String("1 1")) || afterOutside.contains(QLatin1String("1-1-")))
        << "the trunk 1 dialled twice";
    if (QLatin1String(c.typed).contains(QLatin1Char('+'))) {
      EXPECT_TRUE(modem.contains(QLatin1String("011")));
    }
  };
  for (const Case& c : cases) check(c);

  // A special exchange dialled with "1" and the area code: a number typed
  // with its own trunk "1" keeps that one.
  for (const char* m : {"Method1", "Method2", "Method3"}) setFlag(m, QLatin1String(m) == QLatin1String("Method3"));
  // With Method3, a special number is dialled with "1-" and the area code; one already typed with
  // a trunk "1" keeps its own form instead of getting a second.
  for (const Case& c : {Case{"1-212-777-1234", "ACME", kSpecialLocal, "ATDT9, 1-212-777-1234"},
                        Case{"1 (212) 777-1234", "ACME", kSpecialLocal, "ATDT9, 1 (212) 777-1234"},
                        Case{"212-777-1234", "ACME", kSpecialLocal, "ATDT9, 1-212-777-1234"}})
    check(c);

  // An outside line that happens to end in "1" is no trunk "1": only the
  // carrier's or the toll-free prefix after it counts.
  set({{"OutsideLine", "81"}});
  // With outside line "81" and no carrier, the typed "1" is kept after a space; with ACME or toll
  // free, the prefix "1" follows the outside line directly and the typed trunk is dropped.
  for (const Case& c : {Case{"1-312-555-0123", "None", kLongDistance, "ATDT81 1-312-555-0123"},
                        Case{"312-555-0123", "None", kLongDistance, "ATDT81 312-555-0123"},
                        Case{"1-312-555-0123", "ACME", kLongDistance, "ATDT811 312-555-0123"},
                        Case{"1-800-555-0199", "None", kTollFree, "ATDT811 800-555-0199"}})
    check(c);
}

// The area code setting "212  " matches "212" once its trailing blanks are dropped, but a leading
// blank in the compared code is not removed, and an empty code does not match.
TEST_F(DialRules, AreaCodeSettingLosesOnlyTrailingBlanks) {
  set({{"AreaCode", "212  "}});
  EXPECT_TRUE(IsLocalAreaCode(*settings, QStringLiteral("212")));
  EXPECT_FALSE(IsLocalAreaCode(*settings, QStringLiteral(" 212")));
  EXPECT_FALSE(IsLocalAreaCode(*settings, QString()));
}

}  // namespace
