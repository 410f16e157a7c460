// Table maintenance: verify levels, rebuilds that keep every row, rebuilds
// that fail without touching the table, pack, and the table's facts.
#include "EngineFixture.h"

#include "Child.h"
#include "TableDamage.h"
#include "Tables.h"
#include "platform/dbe/Maintenance.h"
#include "platform/sys/PrivateFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

using namespace dbe;
using namespace enginetest;
using testenv::leafPageOf;
using testenv::rawExec;
using testenv::spoilPage;

namespace {

// Reads a whole file as raw bytes so a table can be compared byte for byte before and after an
// operation; a missing file gives an empty string.
std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Names in a folder without . and ..; a folder that cannot be opened gives an empty set. Tests use
// it to show that an operation left no extra files behind.
std::set<std::string> filesIn(const std::string& folder) {
  std::set<std::string> out;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
    ::closedir(d);
  }
  return out;
}

// Rewrites the stored id of one row in its leaf page, as a flipped bit
// would; the new id must take as many bytes as the old one.
void damageRowId(const std::string& path, int64_t from, int64_t to) {
  // Asks SQLite's dbstat view, through a read-only open, which pages are leaves of the b-tree
  // named data, then closes the database and edits the file's bytes directly.
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  std::vector<int> leaves;
  if (sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = 'data' AND pagetype = 'leaf'", -1, &st,
                         nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW) leaves.push_back(sqlite3_column_int(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  std::string file = bytesOf(path);
  auto byte = [&](size_t at) { return static_cast<unsigned char>(file[at]); };
  // The page size is the big-endian two-byte value at offset 16 of the SQLite file header.
  const size_t pageSize = (byte(16) << 8) | byte(17);
  // Reads a SQLite varint of up to nine bytes, seven bits from each, most significant first, going
  // on while the high bit is set. It leaves at just past the varint.
  auto varint = [&](size_t& at) {
    int64_t v = 0;
    for (int i = 0; i < 9; ++i) {
      const unsigned char b = byte(at++);
      v = (v << 7) | (b & 0x7f);
      if (!(b & 0x80)) break;
    }
    return v;
  };
  for (int page : leaves) {
    // Pages are numbered from 1, so page p starts at (p - 1) * pageSize.
    const size_t base = (page - 1) * pageSize;
    // A leaf page's header keeps the cell count in bytes 3 and 4, and the cell pointer array
    // starts at byte 8, two bytes per cell.
    const int cells = (byte(base + 3) << 8) | byte(base + 4);
    for (int i = 0; i < cells; ++i) {
      size_t at = base + ((byte(base + 8 + 2 * i) << 8) | byte(base + 9 + 2 * i));
      // Skipping the payload size leaves at on the row id.
      varint(at);   // payload size
      const size_t idAt = at;
      if (varint(at) != from) continue;
      // n is the id's byte count. Id 300 takes two bytes, 0x82 0x2C. The new id 1324 also fits in
      // two bytes because 1324 < 2^14, and is written as 0x8A 0x2C, with the high bit on every
      // byte but the last.
      const size_t n = at - idAt;
      // A larger id would need more bytes and shift the rest of the cell, so the test stops here
      // instead.
      ASSERT_LT(to, int64_t{1} << (7 * n));
      for (size_t k = 0; k < n; ++k)
        file[idAt + k] = static_cast<char>(((to >> (7 * (n - 1 - k))) & 0x7f) | (k + 1 < n ? 0x80 : 0));
      // The whole file is written back; the cell keeps its payload and only the stored id differs.
      std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
      return;
    }
  }
  // Reached when no leaf cell holds the id, including when dbstat gave no pages.
  FAIL() << "no row has id " << from;
}

// Zero-padded record numbers: recno(7) is "R0007". Text order then follows number order, which the
// pack test relies on with Recno > 'R0050'.
std::string recno(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "R%04d", i);
  return buf;
}

// A contact-like table of n rows over several pages; the cursor is closed.
std::string makeContacts(Database& db, int n) {
  // Values depend on i so that any row can be checked later. DB is "sales" when i is a multiple of
  // 3, Kind is i % 5, and row 12 gets Date1 day(2020, 1, 13) because 1 + 12 % 12 = 1 and 1 + 12 %
  // 28 = 13.
  db.createTable("CONTACT.DB", contactSchema());
  auto c = db.table("CONTACT.DB");
  c->open();
  {
    // The rows are added inside a bulk group scoped to this block, and the group ends before the
    // cursor is closed.
    auto bulk = db.bulk("CONTACT.DB");
    for (int i = 1; i <= n; ++i)
      addRow(*c, {{"Recno", recno(i)},
                  {"DB", std::string(i % 3 ? "MAIN" : "sales")},
                  {"LastName", "Lastname number " + std::to_string(i)},
                  {"FirstName", std::string("Firstname")},
                  {"Company", "Company of contact " + std::to_string(i) + std::string(20, '.')},
                  {"Date1", day(2020, 1 + i % 12, 1 + i % 28)},
                  {"Kind", int64_t{i % 5}},
                  {"Notes", "Note " + std::to_string(i)}});
  }
  c->close();
  // Returns the file's path so that tests can damage the file itself.
  return db.tablePath("CONTACT.DB");
}

// Every row as "Recno/LastName", read through the engine.
std::multiset<std::string> rowsOf(Database& db, const std::string& table, const std::string& keyField = "Recno") {
  // A multiset, so rows that share a key each count, as the key-violation test needs.
  std::multiset<std::string> out;
  auto c = db.table(table);
  c->open();
  for (c->first(); !c->eof(); c->next())
    out.insert(c->fieldByName(keyField).asString() + "/" + c->fieldByName("LastName").asString());
  return out;
}

// Counts the rows of the raw SQLite table data, bypassing the engine, and gives -1 if the file
// cannot be read that way. It shows whether rows are physically present, for example 201 after a
// failed rebuild.
int64_t rawCount(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  int64_t n = -1;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM data", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

// The count as the engine reports it through a freshly opened cursor.
int64_t countOf(Database& db, const std::string& table) {
  auto c = db.table(table);
  c->open();
  return c->recordCount();
}

using Peer = testenv::TableHolder;   // another program holding a table open

}  // namespace

// The levels asserted are 0 for a clean table, 1 when only an index page is spoiled, 3 when a row
// page is spoiled, and 4 for a file that is no table of the engine, whether plain text or another
// SQLite database.
TEST(Maintenance, VerifyGivesTheLevelOfTheDamage) {
  struct Case {
    const char* what;
    std::function<void(const std::string& folder, const std::string& table)> damage;
    int level;
  } cases[] = {
      {"clean table", [](const std::string&, const std::string&) {}, 0},
      {"damaged index page",
       [](const std::string&, const std::string& t) { spoilPage(t, leafPageOf(t, "ix_LastFirst")); }, 1},
      {"damaged row page", [](const std::string&, const std::string& t) { spoilPage(t, leafPageOf(t, "data")); }, 3},
      {"text file",
       [](const std::string&, const std::string& t) { std::ofstream(t, std::ios::trunc) << "Name,Phone\nSmith,555\n"; },
       4},
      {"other SQLite file",
       [](const std::string&, const std::string& t) {
         // The file is removed first so that rawExec makes a new SQLite database with an unrelated
         // schema in its place.
         std::remove(t.c_str());
         rawExec(t, "CREATE TABLE people(name TEXT); INSERT INTO people VALUES('Smith')");
       },
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Database& db = freshDatabase("verify");
    const std::string table = makeContacts(db, 300);
    c.damage(db.physicalPath(), table);
    const std::string before = bytesOf(table);

    std::vector<std::pair<int, int>> seen;
    // The callback records each (phase, percent) pair and returns true so the check goes on;
    // VERIFY.DB is the table that receives the findings.
    const VerifyResult r = Maintenance::verify(table, db.physicalPath() + "/VERIFY.DB", [&](int phase, int pct) {
      seen.emplace_back(phase, pct);
      return true;
    });
    EXPECT_EQ(r.level, c.level);
    EXPECT_EQ(r.problems.empty(), c.level == 0);
    EXPECT_EQ(bytesOf(table), before);   // a check changes nothing
    // The error table lists the findings.
    EXPECT_EQ(countOf(db, "VERIFY.DB"), static_cast<int64_t>(r.problems.size()));
    if (c.level == 0) {
      EXPECT_EQ(r.rows, 300);
      ASSERT_FALSE(seen.empty());
      // On a clean table, progress starts at phase 0 with 0 % and ends at phase 2 with 100 %.
      // Pairs compare phase first, so is_sorted proves progress never goes backwards.
      EXPECT_EQ(seen.front(), std::make_pair(0, 0));
      EXPECT_EQ(seen.back(), std::make_pair(2, 100));
      EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    }
  }
}

TEST(Maintenance, TheCheckCopyIsTheUsersAloneAndGoesWithTheCheck) {
  Database& db = freshDatabase("private");
  const std::string folder = db.physicalPath();
  const std::string table = makeContacts(db, 50);
  const auto scratchFolders = [&folder] {
    std::set<std::string> out;
    for (const std::string& name : filesIn(folder))
      if (name.rfind(sys::ScratchFolder::kPrefix, 0) == 0) out.insert(folder + "/" + name);
    return out;
  };
  const auto modeOf = [](const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
  };
  // What a killed check left behind: its scratch folder with the copy.
  const std::string dead = folder + "/" + sys::ScratchFolder::kPrefix + "Dead01";
  // Plants what a killed check leaves behind: a scratch folder holding a .in-use marker and a copy
  // of the table.
  ASSERT_EQ(::mkdir(dead.c_str(), 0700), 0);
  for (const char* name : {"/.in-use", "/CONTACT.DB"})
    ::close(::open((dead + name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));

  // While the check runs, the copy it reads lies in a folder of this user's
  // alone beside the table, and the copy itself is 0600.
  int looked = 0;
  // Passing no error table, the callback inspects the scratch folders only on its first call and
  // afterwards just lets the check go on.
  const VerifyResult r = Maintenance::verify(table, "", [&](int, int) {
    if (looked++ > 0) return true;
    const std::set<std::string> live = scratchFolders();
    // Exactly one scratch folder, and not the planted one, means the dead folder is gone by the
    // first progress report.
    EXPECT_EQ(live.size(), 1u);
    for (const std::string& f : live) {
      EXPECT_NE(f, dead);
      EXPECT_EQ(modeOf(f), mode_t(0700));
      EXPECT_EQ(modeOf(f + "/CONTACT.DB"), mode_t(0600));
      // Masking with 077 keeps the group and other bits, which must be clear on everything in the
      // folder.
      for (const std::string& name : filesIn(f)) EXPECT_EQ(modeOf(f + "/" + name) & 077, mode_t(0)) << name;
    }
    return true;
  });
  EXPECT_GT(looked, 0);
  EXPECT_EQ(r.level, 0);
  EXPECT_EQ(r.rows, 50);
  // Afterwards nothing of it is left, nor of the killed check.
  EXPECT_TRUE(scratchFolders().empty());

  // A copy made for another program (a snapshot) is 0600 as well.
  db.snapshotTable("CONTACT.DB", folder + "/SNAP.DB");
  EXPECT_EQ(modeOf(folder + "/SNAP.DB"), mode_t(0600));
}

TEST(Maintenance, RebuildSalvagesTheRowsOfADamagedFile) {
  struct Case {
    const char* btree;
    bool rowsLost;
  } cases[] = {{"ix_LastFirst", false}, {"data", true}};
  // A spoiled index page must lose no rows. A spoiled row page loses rows, which go to PROBLEM.DB
  // as far as the indexes still describe them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.btree);
    Database& db = freshDatabase("salvage");
    const std::string table = makeContacts(db, 300);
    spoilPage(table, leafPageOf(table, c.btree));
    const std::string damaged = bytesOf(table);
    const std::string folder = db.physicalPath();

    std::vector<std::pair<int, int>> seen;
    // The arguments are the table, the backup, the key-violation table, the problem table and the
    // progress callback.
    const RebuildResult r =
        Maintenance::rebuild(table, folder + "/BACKUP.DB", folder + "/KEYVIOL.DB", folder + "/PROBLEM.DB",
                             [&](int phase, int pct) {
                               seen.emplace_back(phase, pct);
                               return true;
                             });
    EXPECT_EQ(r.keyViolations, 0);
    // Every row ends up either in the table or in the problem table; none count as key violations.
    EXPECT_EQ(r.rowsKept + r.problemRows, 300);
    EXPECT_EQ(r.allRowsKept(), !c.rowsLost);
    // The backup is the damaged file byte for byte, not the rebuilt one.
    EXPECT_EQ(bytesOf(folder + "/BACKUP.DB"), damaged);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::make_pair(maintenance::kPhaseRebuild, 100));
    EXPECT_EQ(Maintenance::verify(table, "").level, 0);

    // Every contact is in the table or, as far as its indexes knew it, in the problem table.
    std::set<std::string> recnos;
    {
      auto t = db.table("CONTACT.DB");
      t->open();
      EXPECT_EQ(t->recordCount(), r.rowsKept);
      for (t->first(); !t->eof(); t->next()) recnos.insert(t->fieldByName("Recno").asString());
    }
    if (c.rowsLost) {
      ASSERT_GT(r.problemRows, 0);
      auto p = db.table("PROBLEM.DB");
      p->open();
      EXPECT_EQ(p->recordCount(), r.problemRows);
      for (p->first(); !p->eof(); p->next()) {
        EXPECT_EQ(p->fieldByName("RejectedFrom").asString(), "CONTACT.DB");
        EXPECT_EQ(p->fieldByName("LastName").asString().rfind("Lastname number ", 0), 0u);
        recnos.insert(p->fieldByName("Recno").asString());
      }
    } else {
      EXPECT_FALSE(db.tableExists("PROBLEM.DB"));
    }
    // The Recnos of both tables together cover all 300 contacts, so none is lost and none is
    // doubled.
    EXPECT_EQ(recnos.size(), 300u);
  }
}

TEST(Maintenance, RebuildGivesARowWithADamagedIdBackItsId) {
  struct Case {
    const char* what;
    int64_t from, to;
  } cases[] = {{"the id of no other row", 300, 1324}, {"the id of another row", 300, 428},
               {"two rows damaged", 200, 328}};
  // A row's id is rewritten to an unused id, or to another row's id, or two rows are both
  // rewritten (200 to 328 and 301 to 429). In each case the rebuild must keep all 600 rows under
  // their own ids.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Database& db = freshDatabase("rowid");
    const std::string folder = db.physicalPath();
    const std::string table = makeContacts(db, 600);
    const auto all = rowsOf(db, "CONTACT.DB");
    damageRowId(table, c.from, c.to);
    if (c.from == 200) damageRowId(table, 301, 429);
    EXPECT_GE(Maintenance::verify(table, "").level, 1);

    const RebuildResult r =
        Maintenance::rebuild(table, folder + "/BACKUP.DB", folder + "/KEYVIOL.DB", folder + "/PROBLEM.DB");
    EXPECT_EQ(r.rowsKept, 600);
    EXPECT_TRUE(r.allRowsKept());
    EXPECT_EQ(Maintenance::verify(table, "").level, 0);
    EXPECT_EQ(rowsOf(db, "CONTACT.DB"), all);
    // Each row is back under its own id.
    auto t = db.table("CONTACT.DB");
    t->open();
    // Finding row 300 by key with its own Notes shows that its content went back with its id.
    ASSERT_TRUE(t->findKey({recno(300)}));
    EXPECT_EQ(t->fieldByName("Notes").asString(), "Note 300");
    // The raw table holds exactly 600 rows, so no extra physical row was left behind.
    EXPECT_EQ(rawCount(table), 600);
  }
}

TEST(Maintenance, RebuildSalvagesTheReadableRowsOfATruncatedFile) {
  struct Case {
    const char* what;
    bool half;
  } cases[] = {{"half its size", true}, {"one page short", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Database& db = freshDatabase("truncated");
    const std::string folder = db.physicalPath();
    // With 2000 rows the file spans many pages. It is cut at a 4096-byte boundary for half its
    // size (a 1,000,000-byte file becomes 499,712 bytes) or shortened by 4096 bytes.
    const std::string table = makeContacts(db, 2000);
    const auto size = static_cast<off_t>(bytesOf(table).size());
    ASSERT_EQ(::truncate(table.c_str(), c.half ? size / 2 / 4096 * 4096 : size - 4096), 0);
    const std::string damaged = bytesOf(table);
    EXPECT_EQ(Maintenance::verify(table, "").level, 3);
    // Without a problem table the rebuild would leave rows behind: it is refused.
    EXPECT_THROW(Maintenance::rebuild(table, "", folder + "/KEYVIOL.DB", ""), InvalidState);
    EXPECT_EQ(bytesOf(table), damaged);

    const RebuildResult r =
        Maintenance::rebuild(table, folder + "/BACKUP.DB", folder + "/KEYVIOL.DB", folder + "/PROBLEM.DB");
    EXPECT_FALSE(r.allRowsKept());
    EXPECT_GT(r.rowsKept, c.half ? 800 : 1900);
    // The rest are in the problem table as far as the indexes knew them, or counted.
    EXPECT_NEAR(static_cast<double>(r.rowsKept + r.problemRows + r.rowsLost), 2000, 2);
    // Rows counted as lost, known to no index, occur only in the half-size case.
    EXPECT_EQ(r.rowsLost > 0, c.half);
    EXPECT_EQ(r.keyViolations, 0);
    EXPECT_EQ(bytesOf(folder + "/BACKUP.DB"), damaged);   // the original is kept
    EXPECT_EQ(Maintenance::verify(table, "").level, 0);
    // Every row kept is whole.
    const auto kept = rowsOf(db, "CONTACT.DB");
    EXPECT_EQ(static_cast<int64_t>(kept.size()), r.rowsKept);
    for (const auto& row : kept) {
      // Kept rows read like "R0123/Lastname number 123", and substr(1, 4) takes the digits, so
      // each kept row's name must match its own number.
      const int i = std::stoi(row.substr(1, 4));
      EXPECT_EQ(row, recno(i) + "/Lastname number " + std::to_string(i));
    }
  }
}

TEST(Maintenance, RebuildMovesDuplicateKeysAndAddsToTheKeyViolationTable) {
  Database& db = freshDatabase("keyviol");
  const std::string folder = db.physicalPath();
  const std::string contact = makeContacts(db, 20);
  // Duplicate keys, as a file whose primary index was lost would hold them.
  rawExec(contact, "DROP INDEX pk; "
                   "INSERT INTO data(Recno, DB, LastName) VALUES('R0005', 'MAIN', 'Second five'), "
                   "('R0005', 'MAIN', 'Third five'), ('R0009', 'MAIN', 'Second nine')");
  std::multiset<std::string> all{"R0005/Second five", "R0005/Third five", "R0009/Second nine"};
  for (int i = 1; i <= 20; ++i) all.insert(recno(i) + "/Lastname number " + std::to_string(i));
  const VerifyResult v = Maintenance::verify(contact, "");
  EXPECT_EQ(v.level, 1);

  const std::string original = bytesOf(contact);
  const RebuildResult r =
      Maintenance::rebuild(contact, folder + "/Backup.db", folder + "/KEYVIOL.DB", folder + "/PROBLEM.DB");
  EXPECT_EQ(r.rowsKept, 20);
  EXPECT_EQ(r.keyViolations, 3);
  EXPECT_EQ(r.problemRows, 0);
  // The backup is read back under the mixed-case name it was given.
  EXPECT_EQ(bytesOf(folder + "/Backup.db"), original);
  EXPECT_EQ(Maintenance::verify(contact, "").level, 0);

  // Nothing is lost: the table and the key-violation table hold every row.
  auto kept = rowsOf(db, "CONTACT.DB");
  // R0005's row from makeContacts keeps the key; the two added later go to KEYVIOL.DB.
  EXPECT_EQ(kept.count("R0005/Lastname number 5"), 1u);   // the first row holding a key keeps it
  const auto rejected = rowsOf(db, "KEYVIOL.DB");
  EXPECT_EQ(rejected, (std::multiset<std::string>{"R0005/Second five", "R0005/Third five", "R0009/Second nine"}));
  kept.insert(rejected.begin(), rejected.end());
  // Kept and rejected rows together equal all 23 rows inserted.
  EXPECT_EQ(kept, all);

  // A second table of another structure in the same run: its rows are added.
  db.createTable("EVENT.DB", eventSchema());
  {
    auto e = db.table("EVENT.DB");
    e->open();
    addRow(*e, {{"EventDate", day(2024, 5, 1)}, {"EventTime", hms(9, 0, 0)}, {"Recno", recno(1)},
                {"Type", std::string("CALL")}, {"Summary", std::string("first call")}});
  }
  const std::string event = db.tablePath("EVENT.DB");
  // Copies the single event row with a new Summary, so its key appears twice.
  rawExec(event, "DROP INDEX pk; INSERT INTO data(EventDate, EventTime, Recno, Type, Summary) "
                 "SELECT EventDate, EventTime, Recno, Type, 'same call again' FROM data");
  // The key-violation path is given in lower case, yet the folder still has one KEYVIOL.DB. It now
  // holds 3 + 1 = 4 rows: the event row is added beside the contact rows with its own fields.
  const RebuildResult r2 =
      Maintenance::rebuild(event, folder + "/Backup.db", folder + "/keyviol.db", folder + "/PROBLEM.DB");
  EXPECT_EQ(r2.rowsKept, 1);
  EXPECT_EQ(r2.keyViolations, 1);
  EXPECT_EQ(filesIn(folder).count("KEYVIOL.DB"), 1u);   // found without regard to case
  auto k = db.table("KEYVIOL.DB");
  k->open();
  EXPECT_EQ(k->recordCount(), 4);
  std::multiset<std::string> from;
  for (k->first(); !k->eof(); k->next()) {
    from.insert(k->fieldByName("RejectedFrom").asString());
    // RejectedFrom names the table each rejected row came from; the event row keeps its event
    // fields.
    if (k->fieldByName("RejectedFrom").asString() == "EVENT.DB") {
      EXPECT_EQ(k->fieldByName("Summary").asString(), "same call again");
      EXPECT_EQ(k->fieldByName("Type").asString(), "CALL");
      EXPECT_EQ(k->fieldByName("EventDate").asDate(), day(2024, 5, 1));
    }
  }
  EXPECT_EQ(from, (std::multiset<std::string>{"CONTACT.DB", "CONTACT.DB", "CONTACT.DB", "EVENT.DB"}));
}

TEST(Maintenance, RowsThatDoNotFitTheirTypesGoToTheProblemTable) {
  Database& db = freshDatabase("problem");
  const std::string folder = db.physicalPath();
  const std::string table = makeContacts(db, 10);
  // Row 4 gets text in the numeric Kind field and row 6 a LastName made from the literal's raw
  // bytes. Verify rates row 4 level 3, row 6 level 1, and the table 3.
  rawExec(table, "UPDATE data SET Kind = 'abc' WHERE Recno = 'R0004'; "
                 "UPDATE data SET LastName = CAST(x'4DFC6C6C6572' AS TEXT) WHERE Recno = 'R0006'");  // Latin-1
  const VerifyResult v = Maintenance::verify(table, "");
  EXPECT_EQ(v.level, 3);
  std::map<int64_t, int> levelOfRow;
  for (const auto& p : v.problems) levelOfRow[p.rowId] = p.level;
  EXPECT_EQ(levelOfRow, (std::map<int64_t, int>{{4, 3}, {6, 1}}));

  // No backup path is given. Row 6 is kept and reads back as the expected name, while row 4 goes
  // to the problem table.
  const RebuildResult r = Maintenance::rebuild(table, "", folder + "/KEYVIOL.DB", folder + "/PROBLEM.DB");
  EXPECT_EQ(r.rowsKept, 9);
  EXPECT_EQ(r.problemRows, 1);
  EXPECT_FALSE(r.allRowsKept());
  auto c = db.table("CONTACT.DB");
  c->open();
  ASSERT_TRUE(c->findKey({recno(6)}));
  EXPECT_EQ(c->fieldByName("LastName").asString(), "M\u00fcller");
  EXPECT_FALSE(c->findKey({recno(4)}));
  // The problem row keeps what was stored, the bad value included.
  sqlite3* raw = nullptr;
  sqlite3_open_v2((folder + "/PROBLEM.DB").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT Recno, Kind, LastName, RejectedRow FROM data", -1, &st, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "R0004");
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "abc");
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), "Lastname number 4");
  EXPECT_EQ(sqlite3_column_int64(st, 3), 4);
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  sqlite3_close(raw);
}

TEST(Maintenance, AFailedRebuildLeavesTheTableAsItWas) {
  struct Case {
    const char* what;
    bool missingFolder;
    std::function<bool(int, int)> progress;
  } cases[] = {
      {"stopped mid-copy", false,
       [](int phase, int pct) { return !(phase == maintenance::kPhaseRebuild && pct >= 40); }},
      {"progress throws mid-copy", false,
       [](int phase, int pct) -> bool {
         if (phase == maintenance::kPhaseRebuild && pct >= 40) throw std::runtime_error("boom");
         return true;
       }},
      {"key-violation table cannot be written", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Database& db = freshDatabase("failed");
    const std::string folder = db.physicalPath();
    const std::string table = makeContacts(db, 200);
    // The duplicate R0007 gives the rebuild a key violation to write, which is what makes the
    // missing-folder case fail.
    rawExec(table, "DROP INDEX pk; INSERT INTO data(Recno, DB, LastName) VALUES('R0007', 'MAIN', 'Again')");
    const std::string before = bytesOf(table);
    const auto files = filesIn(folder);

    const std::string keyViol = c.missingFolder ? folder + "/no/such/folder/KEYVIOL.DB" : folder + "/KEYVIOL.DB";
    EXPECT_ANY_THROW(
        Maintenance::rebuild(table, folder + "/BACKUP.DB", keyViol, folder + "/PROBLEM.DB", c.progress));
    // After the throw, the table's bytes, the folder's contents and the raw row count (200 plus
    // the duplicate, 201) are as they were.
    EXPECT_EQ(bytesOf(table), before);
    EXPECT_EQ(filesIn(folder), files);   // no backup, work table or half-made file left
    EXPECT_EQ(rawCount(table), 201);
  }
}

TEST(Maintenance, DeclaredStructureStandsInForAnUnreadableOne) {
  Database& db = freshDatabase("declared");
  const std::string table = makeContacts(db, 20);
  rawExec(table, "DROP TABLE _dbe_fields");
  const TableSchema declared = contactSchema();
  // With _dbe_fields dropped, verify rates the file 3; handed the declared schema, it rates it 1.
  EXPECT_EQ(Maintenance::verify(table, "").level, 3);
  EXPECT_EQ(Maintenance::verify(table, "", {}, &declared).level, 1);

  const std::string before = bytesOf(table);
  // Without a declared schema the rebuild throws CorruptTable and writes nothing.
  EXPECT_THROW(Maintenance::rebuild(table, "", "", ""), CorruptTable);
  EXPECT_EQ(bytesOf(table), before);

  // Empty paths for the backup, key-violation and problem tables and no progress callback; the
  // declared schema is passed last.
  const RebuildResult r = Maintenance::rebuild(table, "", "", "", {}, &declared);
  EXPECT_TRUE(r.usedDeclaredSchema);
  EXPECT_EQ(r.rowsKept, 20);
  auto c = db.table("contact");
  c->open();
  ASSERT_TRUE(c->findKey({recno(12)}));
  EXPECT_EQ(c->fieldByName("LastName").asString(), "Lastname number 12");
  EXPECT_EQ(c->fieldByName("Date1").asDate(), day(2020, 1, 13));
  EXPECT_EQ(c->fieldByName("Notes").asString(), "Note 12");
  // The index names come back as the declared schema has them, LastFirst then DbDate.
  EXPECT_EQ(db.indexNames("contact"), (std::vector<std::string>{"LastFirst", "DbDate"}));
}

TEST(Maintenance, PackShrinksTheFileAndWaitsForOtherPrograms) {
  Database& db = freshDatabase("pack");
  const std::string folder = db.physicalPath();
  const std::string table = makeContacts(db, 300);
  // Deleting every Recno above R0050 leaves 50 rows and free pages for pack to drop.
  rawExec(table, "DELETE FROM data WHERE Recno > 'R0050'");
  const std::string before = bytesOf(table);

  {
    // While another program holds CONTACT.DB open, pack and rebuild both throw TableBusy and the
    // file is untouched.
    Peer peer(folder, "CONTACT.DB");
    ASSERT_TRUE(peer.ready());
    EXPECT_THROW(Maintenance::pack(table), TableBusy);
    EXPECT_THROW(Maintenance::rebuild(table, "", folder + "/KEYVIOL.DB", folder + "/PROBLEM.DB"), TableBusy);
    EXPECT_EQ(bytesOf(table), before);
  }
  {
    // With the holder made with true as its third argument, verify cannot finish and reports 2.
    Peer peer(folder, "CONTACT.DB", true);
    ASSERT_TRUE(peer.ready());
    EXPECT_EQ(Maintenance::verify(table, "").level, 2);   // the check cannot be completed
  }
  {
    // A cursor of this program does not stop a pack; it blocks a rebuild.
    auto c = db.table("CONTACT.DB");
    c->open();
    EXPECT_THROW(Maintenance::rebuild(table, "", folder + "/KEYVIOL.DB", folder + "/PROBLEM.DB"), TableBusy);
    const PackResult p = Maintenance::pack(table);
    EXPECT_EQ(p.sizeBefore, static_cast<int64_t>(before.size()));
    // After packing the file is under half its former size.
    EXPECT_LT(p.sizeAfter, p.sizeBefore / 2);
    // refresh lets the cursor opened before the pack see the packed file, which still has 50 rows.
    c->refresh();
    EXPECT_EQ(c->recordCount(), 50);
  }
  EXPECT_EQ(Maintenance::verify(table, "").level, 0);
}

TEST(Maintenance, FactsOfATable) {
  Database& db = freshDatabase("facts");
  const std::string table = makeContacts(db, 1);
  // The lower-case path still reaches CONTACT.DB.
  const TableFacts f = Maintenance::facts(db.physicalPath() + "/contact.db");
  EXPECT_EQ(f.fieldCount, 11);
  EXPECT_EQ(f.keyFieldCount, 1);
  EXPECT_EQ(f.indexCount, 2);
  // A21 + A8 + A30 + A30 + A40 + D + S + N + L + M0 + I
  EXPECT_EQ(f.recordSize, 21 + 8 + 30 + 30 + 40 + 4 + 2 + 8 + 1 + 10 + 4);
  EXPECT_EQ(f.codePage, 65001);
  EXPECT_EQ(f.blockSize, 4096);
  EXPECT_EQ(f.formatVersion, 1);

  std::ofstream(db.physicalPath() + "/NOTES.DB") << "not a table";
  // A text file under a table's name gives CorruptTable, and a missing file gives TableNotFound.
  EXPECT_THROW(Maintenance::facts(db.physicalPath() + "/NOTES.DB"), CorruptTable);
  EXPECT_THROW(Maintenance::facts(db.physicalPath() + "/NONE.DB"), TableNotFound);
}
