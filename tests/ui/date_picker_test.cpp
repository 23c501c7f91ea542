// The month calendar: layouts, the ROC title, picking and the arrows.
#include <QTest>

#include "base/global_settings.h"
#include "ui/date_picker.h"
#include "ui_test_support.h"

namespace tovrak {

namespace {
// Returns the text of the calendar cell at row and column, or an empty string when the grid holds
// no item there, so a blank cell and a missing item compare the same.
QString Cell(const frmFgDate& d, int row, int col) {
  const QTableWidgetItem* item = d.fgCal->item(row, col);
  return item ? item->text() : QString();
}
}  // namespace

class DatePickerTest : public QObject {
  Q_OBJECT
 private slots:
  // Each test gets a fresh program directory, dropped again in cleanup; env_ also carries the
  // settable clock used further down.
  void init() { env_ = std::make_unique<test::ProgramDir>(); }
  void cleanup() { env_.reset(); }

  // The month arrows are seen at a glance: what each button draws spans
  // most of its height, not the style's few-pixel arrow.
  void monthArrowsAreDrawnLarge() {
    frmFgDate picker;
    picker.show();
    for (QToolButton* arrow : {picker.imgPrev, picker.imgNext}) {
      const QImage shot = arrow->grab().toImage();
      // top starts past the last row and bottom before the first, so an arrow with no dark pixel
      // measures zero or less and fails the check.
      int top = shot.height(), bottom = -1;
      // Only columns 4 to width minus 5 are scanned, and a pixel darker than gray 64 counts as
      // part of the drawn arrow.
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 4; x < shot.width() - 4; ++x)
          if (qGray(shot.pixel(x, y)) < 64) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
          }
      QVERIFY2(bottom - top + 1 >= 16, qPrintable(arrow->objectName()));
    }
  }

  void monthLayouts_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<QPoint>("first");  // (column, row) of day 1
    QTest::addColumn<QPoint>("last");   // (column, row) of the last day
    QTest::addColumn<int>("weekRows");
    // 1 January 2024 is a Monday, so it sits in column 1 of row 1 (row 0 holds the headers); the
    // 31st is a Wednesday in row 5, covering 28 to 31.
    QTest::newRow("January 2024") << 2024 << 1 << QPoint(1, 1) << QPoint(3, 5) << 5;
    // 1 June 2024 is a Saturday, alone in row 1, which pushes Sunday the 30th down to row 6, so
    // all six week rows are used.
    QTest::newRow("June 2024") << 2024 << 6 << QPoint(6, 1) << QPoint(0, 6) << 6;
    // February 2015 starts on a Sunday and fills rows 1 to 4 exactly, yet five week rows are
    // expected to be fitted.
    QTest::newRow("February 2015") << 2015 << 2 << QPoint(0, 1) << QPoint(6, 4) << 5;
  }
  void monthLayouts() {
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(QPoint, first);
    QFETCH(QPoint, last);
    QFETCH(int, weekRows);
    frmFgDate picker;
    picker.DoCalendar({year, month, 1, 0, 0, 0});
    // Cell takes the row first, so each point is read as y, then x.
    QCOMPARE(Cell(picker, first.y(), first.x()), QString("1"));
    QCOMPARE(Cell(picker, last.y(), last.x()), QString::number(DaysInMonth(year, month)));
    QCOMPARE(Cell(picker, 0, 3), QString("週三"));
    // The cell just before day 1 must be blank; this is skipped when day 1 falls on Sunday, in
    // column 0.
    if (first.x() > 0) QCOMPARE(Cell(picker, 1, first.x() - 1), QString());
    // Column 0 of the row after the last day must be blank; this is skipped when the last day is
    // already in row 6.
    if (last.y() < 6) QCOMPARE(Cell(picker, last.y() + 1, 0), QString());
    QCOMPARE(picker.weekRowsFitted(), weekRows);
    // Each week row gets an equal integer share of the grid height left under the header row, and
    // rows 1 and 6 must both have that height.
    const int share = (picker.fgCal->height() - picker.fgCal->rowHeight(0)) / weekRows;
    QCOMPARE(picker.fgCal->rowHeight(1), share);
    QCOMPARE(picker.fgCal->rowHeight(6), share);
    QCOMPARE(picker.calendarTag(), QString("%1/%2").arg(year).arg(month, 2, 10, QChar('0')));
    QCOMPARE(picker.fgCal->currentRow(), first.y());  // day 1 is highlighted
    QCOMPARE(picker.fgCal->currentColumn(), first.x());
  }

  void rocTitleAndPick() {
    // With this setting the title and the picked value show the ROC year: 2024 minus 1911 gives
    // 113.
    GlobalSettings.Calendar = "CC/MM/DD";
    frmFgDate picker;
    // The block runs while the PickDate call below holds the picker open.
    test::WhileModal([&] {
      QCOMPARE(picker.Label1->text(), QString("113年 1月"));
      picker.fgCal_Click(1, 5);  // Friday 5 January
    });
    QVERIFY(picker.PickDate("2024/01/20"));
    // The click picked the 5th, not the 20th passed in, and DATEPICKED holds it in the ROC form.
    QCOMPARE(picker.DATEPICKED, std::string("113/01/05"));

    GlobalSettings.Calendar = "YYYY/MM/DD";
    // Once the calendar is switched back, redrawing the month shows the western year again.
    picker.DoCalendar({2024, 1, 1, 0, 0, 0});
    QCOMPARE(picker.Label1->text(), QString("2024年 1月"));
  }

  void headerAndEmptyCellsAreIgnoredAndLeavingKeepsThePick() {
    frmFgDate picker;
    test::WhileModal([&] {
      // Row 4 holds 21 to 27 January 2024, so column 2 is Tuesday the 23rd.
      picker.fgCal->setCurrentCell(4, 2);  // 2024/01/23, then Enter in the grid
      QTest::keyClick(picker.fgCal, Qt::Key_Return);
    });
    QVERIFY(picker.PickDate("2024/01/10"));
    QCOMPARE(picker.DATEPICKED, std::string("2024/01/23"));

    test::WhileModal([&] {
      const QString shown = picker.lblDate->text();
      picker.fgCal_Click(0, 3);  // the header "週三"
      picker.fgCal_Click(1, 0);  // the empty cell before day 1
      QVERIFY(picker.isVisible());
      QCOMPARE(picker.lblDate->text(), shown);
      // Leaving through cmdExit makes PickDate return false, and DATEPICKED keeps the 23rd picked
      // earlier.
      QTest::mouseClick(picker.cmdExit, Qt::LeftButton);
    });
    QVERIFY(!picker.PickDate("2024/01/10"));
    QCOMPARE(picker.DATEPICKED, std::string("2024/01/23"));
  }

  // The grid has the focus when the picker opens, also after the arrows
  // were used: Space moves no month and Enter picks the highlighted day.
  void theGridTakesTheKeysWhenOpened() {
    frmFgDate picker;
    // On both passes Enter picks the highlighted day, which is the date the picker was opened
    // with.
    for (const char* day : {"2024/01/20", "2024/03/20"}) {
      test::WhileModal([&] {
        QVERIFY(QTest::qWaitForWindowActive(&picker));
        QCOMPARE(picker.focusWidget(), static_cast<QWidget*>(picker.fgCal));
        QTest::keyClick(picker.focusWidget(), Qt::Key_Space);
        QTest::keyClick(picker.focusWidget(), Qt::Key_Return);
      });
      QVERIFY(picker.PickDate(day));
      QCOMPARE(picker.DATEPICKED, std::string(day));
      // The arrows are used between openings, and the next opening must still give the grid the
      // focus.
      QTest::mouseClick(picker.imgNext, Qt::LeftButton);
      QTest::mouseClick(picker.imgPrev, Qt::LeftButton);
    }
  }

  void noDateOpensTodaysMonthWithTodayHighlighted() {
    env_->clock.Set({2024, 6, 30, 9, 0, 0});
    frmFgDate picker;
    // The month drawn here does not carry over: PickDate with no readable date opens on the
    // clock's month.
    picker.DoCalendar({2015, 2, 1, 0, 0, 0});
    test::WhileModal([&] {
      QCOMPARE(picker.calendarTag(), QString("2024/06"));
      QCOMPARE(Cell(picker, picker.fgCal->currentRow(), picker.fgCal->currentColumn()),
               QString("30"));
    });
    QVERIFY(!picker.PickDate("no date"));
  }

  void arrowsKeepTheDayWithinTheMonth() {
    frmFgDate picker;
    // Stepping from 31 January into February 2024 clamps the day to the 29th, and the next step
    // keeps the 29th for March instead of going back to the 31st.
    picker.DoCalendar({2024, 1, 31, 0, 0, 0});
    picker.imgNext_Click();
    QCOMPARE(picker.lblDate->text(), QString("2024/02/29"));
    QCOMPARE(Cell(picker, picker.fgCal->currentRow(), picker.fgCal->currentColumn()),
             QString("29"));
    picker.imgNext_Click();
    QCOMPARE(picker.lblDate->text(), QString("2024/03/29"));
    picker.DoCalendar({2024, 1, 15, 0, 0, 0});
    // Stepping back from January crosses into December of the year before and updates the title.
    picker.imgPrev_Click();
    QCOMPARE(picker.lblDate->text(), QString("2023/12/15"));
    QCOMPARE(picker.Label1->text(), QString("2023年 12月"));
  }

 private:
  std::unique_ptr<test::ProgramDir> env_;
};

}  // namespace tovrak

QTEST_MAIN(tovrak::DatePickerTest)
#include "date_picker_test.moc"
