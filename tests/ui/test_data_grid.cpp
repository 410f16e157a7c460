// The grid over a cursor: its current row is the cursor's row, it shows what
// other programs changed after the next scroll or refresh without losing that
// row, and its columns follow the calls the grid-layout texts make.
#include "tests/dbe/EngineFixture.h"

#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/RowWindow.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/DbGrid.h"
#include "platform/ui/data/DbNavigator.h"
#include "platform/ui/data/GridFit.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace enginetest;
using ui::data::DataSource;
using ui::data::DbGrid;

namespace {

// Zero-pads to five digits so keys sort in the same order as their numbers: recno(50) is "R00050",
// the exact key the SQL in the scroll test names.
std::string recno(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "R%05d", i);
  return buf;
}

// Builds a fresh contact table with the given number of rows, a data source over its cursor and a
// shown 700x400 grid, so each test starts with grid row 0 on the cursor's first row and row i
// holding key recno(i).
struct GridFixture {
  std::unique_ptr<dbe::Cursor> cursor;
  DataSource ds;
  DbGrid grid;

  explicit GridFixture(int rows, const char* name = "grid") {
    dbe::Database& db = freshDatabase(name);
    db.createTable("CONTACT", contactSchema());
    cursor = db.table("contact");
    cursor->open();
    {
      // The rows are added while the bulk object lives; its scope closes before first() places the
      // cursor.
      auto bulk = db.bulk("contact");
      // Row i gets DB "B" when i is even and "A" when odd, LastName cycles through 37 values,
      // Active is true only when i is divisible by 3 and Visits equals i; the range, check-box,
      // styler and filter tests rely on these values.
      for (int i = 0; i < rows; ++i)
        addRow(*cursor, {{"Recno", recno(i)},
                         {"DB", std::string(i % 2 ? "A" : "B")},
                         {"LastName", "Name" + std::to_string(i % 37)},
                         {"Company", std::string("Old")},
                         {"Active", i % 3 == 0},
                         {"Visits", int64_t{i}}});
    }
    cursor->first();
    ds.setCursor(cursor.get());
    grid.resize(700, 400);
    grid.setDataSource(&ds);
    grid.show();
    // Lets the show and resize events run so the grid has laid out its rows before a test reads
    // it.
    QApplication::processEvents();
  }

  // Looks the column up by field name on each call, so it keeps working after columns are moved or
  // replaced.
  QString cell(int row, const char* field) {
    const int col = grid.columnPosition(field);
    return grid.model()->data(grid.model()->index(row, col)).toString();
  }
  std::string cursorRecno() { return cursor->fieldByName("Recno").asString(); }
};

// Another program changes the table; the child uses its own connection.
void otherProgram(const std::string& path, const char* sql) {
  // The child opens the table's file with its own SQLite connection, waits up to 5000 ms on a
  // locked database, runs the statements and exits 0 only if both open and exec succeeded; _exit
  // skips the child's copy of the parent's exit handlers and static destructors.
  const pid_t pid = fork();
  if (pid == 0) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open(path.c_str(), &raw);
    sqlite3_busy_timeout(raw, 5000);
    if (rc == SQLITE_OK) rc = sqlite3_exec(raw, sql, nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    _exit(rc == SQLITE_OK ? 0 : 1);
  }
  // The parent blocks until the child ends, so the change is written before the test goes on; a
  // nonzero exit or a child killed by a signal fails the test.
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

TEST(DbGrid, CurrentRowIsTheCursorsRow) {
  GridFixture f(600);
  EXPECT_EQ(f.grid.currentIndex().row(), 0);
  // Picking a row moves the cursor.
  f.grid.setCurrentIndex(f.grid.model()->index(20, 0));
  // Rows are in key order from R00000, so selecting model row 20 puts the cursor on recno(20).
  EXPECT_EQ(f.cursorRecno(), recno(20));
  // Moving the cursor picks its row, near or far.
  f.cursor->next();
  // One next() after row 20 lands on 21; last() on 599 of 600 rows; the key lookup jumps to 300,
  // far from the rows just shown.
  EXPECT_EQ(f.grid.currentIndex().row(), 21);
  f.cursor->last();
  EXPECT_EQ(f.grid.currentIndex().row(), 599);
  ASSERT_TRUE(f.cursor->findKey({recno(300)}));
  EXPECT_EQ(f.grid.currentIndex().row(), 300);
  // Keys move through the rows and the cursor with them.
  f.grid.setFocus();
  // Keys move the cursor through the grid: Down from 300 gives 301, Ctrl+Home the first row,
  // Ctrl+End the last.
  QTest::keyClick(&f.grid, Qt::Key_Down);
  EXPECT_EQ(f.cursorRecno(), recno(301));
  QTest::keyClick(&f.grid, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(f.cursorRecno(), recno(0));
  QTest::keyClick(&f.grid, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(f.cursorRecno(), recno(599));

  // A changed range shows at once.
  f.cursor->setIndexName("LastFirst");
  // On the LastFirst index the range DB = "A" keeps only odd i, 300 of 600 rows, and the current
  // row restarts at 0.
  f.cursor->setRange({std::string("A")}, {std::string("A")});
  EXPECT_EQ(f.grid.model()->rowCount(), 300);
  EXPECT_EQ(f.grid.currentIndex().row(), 0);

  // A disabled source shows nothing; a cursor that goes away leaves an empty grid.
  f.ds.setEnabled(false);
  EXPECT_EQ(f.grid.model()->rowCount(), 0);
  f.ds.setEnabled(true);
  EXPECT_EQ(f.grid.model()->rowCount(), 300);
  // Destroying the cursor while the source still points to it is expected to empty the grid; the
  // repaint then draws with no cursor.
  f.cursor.reset();
  EXPECT_EQ(f.grid.model()->rowCount(), 0);
  f.grid.viewport()->repaint();
}

TEST(DbGrid, ShowsAnotherProgramsChangeAfterScrollOrRefreshAndKeepsItsRow) {
  GridFixture f(600, "other");
  ASSERT_TRUE(f.cursor->findKey({recno(50)}));
  ASSERT_EQ(f.grid.currentIndex().row(), 50);
  EXPECT_EQ(f.cell(50, "Company"), "Old");
  const std::string path = f.cursor->database().tablePath("contact");

  // The child changes R00050 and deletes R00010, a row above the current one; until the grid reads
  // again it shows the old data.
  otherProgram(path, "UPDATE data SET Company = 'Theirs' WHERE Recno = 'R00050'; "
                     "DELETE FROM data WHERE Recno = 'R00010'");
  EXPECT_EQ(f.cell(50, "Company"), "Old");   // nobody looked yet
  // Scrolling one step makes the grid read again: 600 - 1 = 599 rows, and because R00010 was
  // above, R00050 moves from row 50 to 49 while the cursor stays on it.
  f.grid.verticalScrollBar()->setValue(f.grid.verticalScrollBar()->value() + 1);
  EXPECT_EQ(f.grid.model()->rowCount(), 599);
  EXPECT_EQ(f.grid.currentIndex().row(), 49);   // the same row, one place up
  EXPECT_EQ(f.cursorRecno(), recno(50));
  EXPECT_EQ(f.cell(49, "Company"), "Theirs");

  otherProgram(path, "UPDATE data SET Company = 'Again' WHERE Recno = 'R00050'");
  // refresh() reads again without a scroll; the current row stays at 49.
  f.grid.refresh();
  EXPECT_EQ(f.cell(49, "Company"), "Again");
  EXPECT_EQ(f.grid.currentIndex().row(), 49);
  EXPECT_EQ(f.cursorRecno(), recno(50));
}

TEST(DbGrid, EditingInsertingAndCheckBoxColumns) {
  GridFixture f(50, "edit");
  ui::data::DbNavigator nav;
  nav.setDataSource(&f.ds);
  // With confirmation off, Delete shows no message box, so no answer needs queueing.
  nav.setConfirmDelete(false);
  const int active = f.grid.columnPosition("Active");
  // Logical fields are check boxes; ticking one edits the row, leaving it posts.
  const QModelIndex tick = f.grid.model()->index(1, active);
  // Row 1 is i = 1 and 1 % 3 is not 0, so Active starts unchecked.
  EXPECT_TRUE(f.grid.model()->flags(tick) & Qt::ItemIsUserCheckable);
  EXPECT_EQ(f.grid.model()->data(tick, Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_TRUE(f.grid.model()->setData(tick, Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(f.cursor->state(), dbe::State::Edit);
  EXPECT_EQ(f.grid.model()->data(tick, Qt::CheckStateRole).toInt(), Qt::Checked);   // the edit buffer
  // Moving the grid's current row posts the pending edit; the stored value is then read back
  // through a key lookup.
  f.grid.setCurrentIndex(f.grid.model()->index(2, 0));
  EXPECT_EQ(f.cursor->state(), dbe::State::Browse);
  ASSERT_TRUE(f.cursor->findKey({recno(1)}));
  EXPECT_TRUE(f.cursor->fieldByName("Active").asBoolean());

  // A row being inserted shows at the cursor's place until it is posted.
  nav.doAction(ui::data::DbNavigator::Insert);
  // The lookup left the cursor on R00001, so Insert adds a 51st row at grid row 1.
  EXPECT_EQ(f.grid.model()->rowCount(), 51);
  EXPECT_EQ(f.grid.currentIndex().row(), 1);
  f.cursor->fieldByName("Recno").setAsString("R00001A");
  f.cursor->fieldByName("Company").setAsString("New");
  EXPECT_EQ(f.cell(1, "Company"), "New");
  nav.doAction(ui::data::DbNavigator::Post);
  EXPECT_EQ(f.grid.model()->rowCount(), 51);
  // R00001A sorts after R00001 and before R00002, so after the post it sits at row 2.
  EXPECT_EQ(f.grid.currentIndex().row(), 2);   // after R00001 in key order
  EXPECT_EQ(f.cell(2, "Company"), "New");
  nav.doAction(ui::data::DbNavigator::Delete);
  EXPECT_EQ(f.grid.model()->rowCount(), 50);
  // Deleting the new row leaves the cursor on R00002, again grid row 2.
  EXPECT_EQ(f.cursorRecno(), recno(2));
  EXPECT_EQ(f.grid.currentIndex().row(), 2);

  // A post the engine refuses keeps the row in edit and the selection on it.
  f.grid.setCurrentIndex(f.grid.model()->index(3, 0));
  f.cursor->edit();
  // recno(4) is already the key of row 4, so moving to row 7 makes the post fail; the queued OK
  // answers the one message box and the selection stays on row 3.
  f.cursor->fieldByName("Recno").setAsString(recno(4));
  ui::testing::setNextAnswer(ui::IdOk);
  f.grid.setCurrentIndex(f.grid.model()->index(7, 0));
  EXPECT_EQ(f.cursor->state(), dbe::State::Edit);
  EXPECT_EQ(f.grid.currentIndex().row(), 3);
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  f.grid.setFocus();
  // Escape cancels the edit, leaving the cursor on the unchanged R00003.
  QTest::keyClick(&f.grid, Qt::Key_Escape);
  EXPECT_EQ(f.cursor->state(), dbe::State::Browse);
  EXPECT_EQ(f.cursorRecno(), recno(3));
}

TEST(DbGrid, ColumnCallsOfTheLayoutTexts) {
  GridFixture f(10, "cols");
  DbGrid& g = f.grid;
  // Field columns: every field in field order, hidden ones counted.
  EXPECT_EQ(g.columnCount(), f.cursor->fieldCount());
  EXPECT_EQ(g.columnField(2), "LastName");
  EXPECT_EQ(g.columnPosition("lastname"), 2);
  EXPECT_EQ(g.columnPosition("Nothing"), -1);

  EXPECT_TRUE(g.setColumnPosition("LastName", 0));
  EXPECT_EQ(g.columnField(0), "LastName");
  EXPECT_EQ(f.cursor->fieldByName("LastName").position(), 0);   // the field list follows
  EXPECT_EQ(f.cell(3, "LastName"), "Name3");
  // Position 99 is past the columns and Nothing is not a field, so both calls return false.
  EXPECT_FALSE(g.setColumnPosition("LastName", 99));
  EXPECT_FALSE(g.setColumnPosition("Nothing", 1));

  // Widths are in characters: the column, the field's displayWidth and the header section,
  // converted by charsToPixels, all agree at 12.
  EXPECT_TRUE(g.setColumnWidth("Company", 12));
  EXPECT_EQ(g.columnWidth("Company"), 12);
  EXPECT_EQ(f.cursor->fieldByName("Company").displayWidth, 12);
  EXPECT_EQ(g.horizontalHeader()->sectionSize(g.columnPosition("Company")), g.charsToPixels(12));
  // Sizing a title by hand changes the width the same way.
  g.horizontalHeader()->resizeSection(g.columnPosition("Company"), g.charsToPixels(20));
  EXPECT_EQ(g.columnWidth("Company"), 20);

  EXPECT_TRUE(g.setColumnTitle("Company", "Firm"));
  EXPECT_EQ(g.model()->headerData(g.columnPosition("Company"), Qt::Horizontal).toString(), "Firm");
  EXPECT_TRUE(g.setColumnVisible("Notes", false));
  EXPECT_TRUE(g.isColumnHidden(g.columnPosition("Notes")));
  EXPECT_FALSE(g.columnVisible("Notes"));
  EXPECT_FALSE(f.cursor->fieldByName("Notes").visible);

  // Columns as items: read back, and an item puts another field in a place.
  const int firm = g.columnPosition("Company");
  // A column item is the field, title, width and a flag joined by tabs; the width reads 20 after
  // the header resize above.
  EXPECT_EQ(g.columnItem(firm), "Company\tFirm\t20\t1");
  // An item naming FirstName puts that field in Company's place at 9 characters; a non-numeric
  // width or a position out of range is refused with false.
  EXPECT_TRUE(g.setColumnItem(firm, "FirstName\tFirst\t9\t1"));
  EXPECT_EQ(g.columnItem(firm), "FirstName\tFirst\t9\t1");
  EXPECT_EQ(g.horizontalHeader()->sectionSize(firm), g.charsToPixels(9));
  EXPECT_EQ(f.cell(4, "LastName"), "Name4");
  EXPECT_EQ(g.columnTitle("LastName"), "LastName");
  EXPECT_FALSE(g.setColumnItem(firm, "FirstName\tFirst\tnine\t1"));
  EXPECT_FALSE(g.setColumnItem(99, "FirstName\tFirst\t9\t1"));

  // Persistent columns with their own titles, widths and read-only columns,
  // and a styler colouring cells by their row.
  g.setColumns({{"Recno", "No.", 6, true, true}, {"Visits", "", 0, false, true}, {"Company", "Firm", 10, false, false}});
  EXPECT_EQ(g.columnCount(), 3);
  EXPECT_EQ(g.columnTitle("Recno"), "No.");
  EXPECT_EQ(g.columnTitle("Visits"), "Visits");
  EXPECT_TRUE(g.isColumnHidden(2));
  EXPECT_FALSE(g.model()->flags(g.model()->index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_TRUE(g.model()->flags(g.model()->index(0, 1)) & Qt::ItemIsEditable);
  // Visits, an integer field, is aligned right.
  EXPECT_EQ(g.model()->data(g.model()->index(0, 1), Qt::TextAlignmentRole).toInt(),
            int(Qt::AlignRight | Qt::AlignVCenter));
  // The styler gets the row of each cell: Visits equals the row index here, so row 5 (5) gets no
  // colour while row 6 (6 > 5) is red and bold.
  g.setCellStyler([](dbe::Cursor& row, const QString& field, ui::data::CellStyle& s) {
    if (field == "Visits" && row.fieldByName("Visits").asInteger() > 5) {
      s.foreground = Qt::red;
      s.bold = true;
    }
  });
  EXPECT_FALSE(g.model()->data(g.model()->index(5, 1), Qt::ForegroundRole).isValid());
  EXPECT_EQ(g.model()->data(g.model()->index(6, 1), Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
  EXPECT_TRUE(g.model()->data(g.model()->index(6, 1), Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(f.cursorRecno(), recno(0));   // the styler read other rows; the cursor stayed
  g.setReadOnly(true);
  EXPECT_FALSE(g.model()->flags(g.model()->index(0, 1)) & Qt::ItemIsEditable);
}

TEST(DbGrid, RecordFilterRowsArriveAsTheGridAsks) {
  GridFixture f(1000, "lazy");
  // The filter keeps even Visits, rows 0, 2, ..., 998: 500 rows, with recno(900) at filtered
  // position 900 / 2 = 450.
  f.cursor->setRecordFilter([](const dbe::RowView& r) { return r.fieldByName("Visits").asInteger() % 2 == 0; });
  f.cursor->setFiltered(true);
  ui::data::CursorModel* m = f.grid.cursorModel();
  // Under a record filter the model's row window is lazy: fewer than 500 rows are fetched at first
  // and more remain.
  ASSERT_TRUE(m->window()->lazy());
  EXPECT_LT(m->rowCount(), 500);
  EXPECT_TRUE(m->canFetchMore(QModelIndex()));
  // The cursor goes beyond what was fetched: the grid fetches up to it.
  ASSERT_TRUE(f.cursor->findKey({recno(900)}));
  EXPECT_EQ(f.grid.currentIndex().row(), 450);
  EXPECT_EQ(f.cell(450, "Recno"), QString::fromStdString(recno(900)));
  f.grid.setFocus();
  // Ctrl+End fetches the rest: all 500 rows, the last being recno(998).
  QTest::keyClick(&f.grid, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(m->rowCount(), 500);
  EXPECT_EQ(f.cursorRecno(), recno(998));
}

TEST(GridFit, ColumnsTakeTheirNeedWithinTheGridsWidth) {
  const struct {
    const char* name;
    QList<int> current, needed;
    int available;
    QList<int> want;
  } cases[] = {
      {"room for all: only the cut ones grow", {60, 200, 50}, {40, 120, 90}, 400, {60, 200, 90}},
      {"needs fit: the rest goes back to the wider ones", {60, 300, 50}, {40, 120, 90}, 300, {45, 165, 90}},
      {"needs do not fit: the widest share the rest", {50, 50, 50, 50}, {30, 200, 40, 300}, 270, {30, 100, 40, 100}},
      {"wider than the grid: the widest gives way", {60, 200}, {40, 120}, 100, {40, 60}},
      {"nothing to change", {60, 200}, {40, 120}, 300, {60, 200}},
      {"no columns", {}, {}, 100, {}},
  };
  // In case two the needs 40 + 120 + 90 = 250 fit in 300, leaving 50; the expected 45 and 165 are
  // 5 and 45 above their needs, in the ratio of how far 60 and 300 exceeded them (20:180). In case
  // three the needs total 570 > 270, so 30 and 40 keep theirs and the two widest share the
  // remaining 200.
  for (const auto& c : cases)
    EXPECT_EQ(ui::data::fittedWidths(c.current, c.needed, c.available), c.want) << c.name;
}

TEST(GridFit, AGridNotShownYetIsFittedWhenShown) {
  QTableWidget grid(2, 2);
  grid.setHorizontalHeaderLabels({QStringLiteral("DB"), QStringLiteral("Description")});
  grid.setItem(0, 0, new QTableWidgetItem(QStringLiteral("FITNESS")));
  grid.setItem(0, 1, new QTableWidgetItem(QStringLiteral("Customers of the fitness studios downtown")));
  grid.setColumnWidth(0, 40);
  grid.setColumnWidth(1, 40);
  grid.resize(500, 200);
  ui::data::fitColumns(grid);
  // Fitting a grid that is not shown yet leaves column 1 at 40; the widths change once it is
  // shown.
  EXPECT_EQ(grid.columnWidth(1), 40);
  grid.show();
  QApplication::processEvents();
  const QAbstractItemView& view = grid;
  // After showing, each column is at least as wide as its content hint and together they fit
  // inside the viewport.
  for (int c = 0; c < 2; ++c) EXPECT_GE(grid.columnWidth(c), view.sizeHintForColumn(c)) << c;
  EXPECT_LE(grid.columnWidth(0) + grid.columnWidth(1), grid.viewport()->width());
}
