/*
 * A month-calendar dialog that returns one chosen day. DoCalendar fills a 7×7 grid, with weekday
 * names in row 0 and days in rows 1 to 6. It also records the shown month in calTag_ and the
 * current date in lblDate. The arrows go through MoveMonth, which reads lblDate back and redraws a
 * neighbouring month. A click or Enter on a day cell stores the full date in formTag_ and hides
 * the dialog, which ends the exec() in PickDate. PickDate then parses formTag_. An empty formTag_,
 * left by "離開" or by closing, means no pick.
 */
#include "ui/date_picker.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cctype>

#include "base/clock.h"
#include "base/date_format.h"
#include "base/global_settings.h"
#include "base/logs.h"
#include "ui/qt_text.h"
#include "ui/window_font.h"

namespace tovrak {

namespace {
constexpr int kGridWidth = 434;
constexpr int kGridHeight = 300;
constexpr int kHeaderHeight = 30;
const char* const kWeekdays[7] = {"週日", "週一", "週二", "週三", "週四", "週五", "週六"};

// 0 Sunday .. 6 Saturday.
int Weekday(int year, int month, int day) {
  // Worked trace: 2024-01-01 uses year 2023, and 2023+505-20+5+0+1 = 2514, with 2514 % 7 = 1, a
  // Monday.
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  return (year + year / 4 - year / 100 + year / 400 + t[month - 1] + day) % 7;
}
// A solid triangle pointing left (-1) or right (1), drawn at the icon size:
// the style's own arrows stay a few pixels whatever the icon size.
QIcon ArrowIcon(int direction) {
  constexpr int kSide = 24;
  QPixmap pix(kSide, kSide);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  // A left arrow has its tip at (3,12) and its base from (19,2) to (19,22). A right arrow mirrors
  // this.
  const qreal tip = direction < 0 ? 3 : kSide - 3, base = direction < 0 ? kSide - 5 : 5;
  p.drawPolygon(QPolygonF({QPointF(tip, kSide / 2.0), QPointF(base, 2), QPointF(base, kSide - 2)}));
  return QIcon(pix);
}
}  // namespace

frmFgDate::frmFgDate(QWidget* parent) : QDialog(parent) {
  setObjectName("frmFgDate");
  setWindowTitle("選取日期");
  setFont(WindowFont());

  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setFont(WindowFont(18));
  Label1->setAlignment(Qt::AlignCenter);
  lblDate = new QLabel(this);
  lblDate->setObjectName("lblDate");
  imgPrev = new QToolButton(this);
  imgPrev->setObjectName("imgPrev");
  imgPrev->setIcon(ArrowIcon(-1));
  imgNext = new QToolButton(this);
  imgNext->setObjectName("imgNext");
  imgNext->setIcon(ArrowIcon(1));
  // Arrows large enough to hit at a glance. Like pictures they are only
  // clicked, never focused: the keys belong to the grid.
  for (QToolButton* arrow : {imgPrev, imgNext}) {
    arrow->setFixedSize(36, 36);
    arrow->setIconSize(QSize(24, 24));
    arrow->setFocusPolicy(Qt::NoFocus);
  }
  cmdExit = new QPushButton("離開", this);
  cmdExit->setObjectName("cmdExit");
  // Without this, Return in the dialog could fire "離開" as the default button.
  cmdExit->setAutoDefault(false);

  fgCal = new QTableWidget(7, 7, this);
  fgCal->setObjectName("fgCal");
  fgCal->horizontalHeader()->hide();
  fgCal->verticalHeader()->hide();
  fgCal->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fgCal->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fgCal->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fgCal->setSelectionMode(QAbstractItemView::SingleSelection);
  fgCal->setFrameShape(QFrame::NoFrame);
  fgCal->setFixedSize(kGridWidth, kGridHeight);
  fgCal->horizontalHeader()->setMinimumSectionSize(1);
  fgCal->verticalHeader()->setMinimumSectionSize(1);

  auto* top = new QHBoxLayout;
  top->addWidget(imgPrev);
  top->addWidget(Label1, 1);
  top->addWidget(imgNext);
  top->addSpacing(12);
  top->addWidget(lblDate);
  top->addWidget(cmdExit);
  auto* page = new QVBoxLayout(this);
  page->addLayout(top);
  page->addWidget(fgCal);
  page->setSizeConstraint(QLayout::SetFixedSize);

  connect(imgPrev, &QToolButton::clicked, this, &frmFgDate::imgPrev_Click);
  connect(imgNext, &QToolButton::clicked, this, &frmFgDate::imgNext_Click);
  connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);
  connect(fgCal, &QTableWidget::cellClicked, this, &frmFgDate::fgCal_Click);
  fgCal->installEventFilter(this);

  // The constructor already shows the current month, so PickDate without a date reopens on
  // whatever month was last shown.
  DoCalendar(GetClock().Now());
}

void frmFgDate::DoCalendar(const DateTime& date) {
  try {
    const int today = date.day;
    lblDate->setText(Q(FormatDate(date, "YYYY/MM/DD")));
    const int days = DaysInMonth(date.year, date.month);
    const int firstCol = Weekday(date.year, date.month, 1);

    // Day cells of the previous month become null items, and fgCal_Click ignores them.
    fgCal->clearContents();
    for (int c = 0; c < 7; ++c) {
      auto* head = new QTableWidgetItem(kWeekdays[c]);
      head->setTextAlignment(Qt::AlignCenter);
      head->setBackground(QColor(224, 224, 224));
      head->setFlags(Qt::ItemIsEnabled);
      fgCal->setItem(0, c, head);
    }
    calTag_ = Q(FormatDate(date, "YYYY/MM"));

    // Starting one column before the first weekday lets the first ++col land on it. When the first
    // falls on a Sunday, -1 becomes 0.
    int row = 1, col = firstCol - 1, todayRow = 1, todayCol = 0;
    bool sixthRow = false;
    for (int day = 1; day <= days; ++day) {
      if (col == 6) {
        ++row;
        col = 0;
      } else {
        ++col;
      }
      auto* cell = new QTableWidgetItem(QString::number(day));
      cell->setTextAlignment(Qt::AlignCenter);
      fgCal->setItem(row, col, cell);
      if (day == today) todayRow = row, todayCol = col;
      // Holds only for the last day. For example, a 31-day month starting on a Saturday puts day 1
      // at row 1, column 6 and days 30 to 31 in row 6.
      sixthRow = row == 6;
    }

    int year = date.year;
    const std::string& cal = GlobalSettings.Calendar;
    // Only the title changes. A Calendar setting starting with "C" or "c" shows 2024 as 113.
    if (!cal.empty() && std::toupper(static_cast<unsigned char>(cal[0])) == 'C') year -= 1911;
    Label1->setText(QString("%1年 %2月").arg(year).arg(date.month));

    weekRows_ = sixthRow ? 6 : 5;
    fgCal->setRowHeight(0, kHeaderHeight);
    // Five week rows get (300-30)/5 = 54 pixels each, which pushes the empty sixth row past the
    // fixed grid height. Six rows get 45 each.
    for (int r = 1; r <= 6; ++r) fgCal->setRowHeight(r, (kGridHeight - kHeaderHeight) / weekRows_);
    for (int c = 0; c < 7; ++c) fgCal->setColumnWidth(c, kGridWidth / 7);
    // Focuses the given day, so the arrow keys and Enter start from it.
    fgCal->setCurrentCell(todayRow, todayCol);
  } catch (...) {
    ReportError("DoCalendar", CurrentError());
  }
}

void frmFgDate::fgCal_Click(int row, int col) {
  try {
    const QTableWidgetItem* cell = fgCal->item(row, col);
    // Header cells and cells with no day do nothing.
    if (row == 0 || !cell || cell->text().isEmpty()) return;
    // Zero-pads the day, so "2024/03" and day 5 give "2024/03/05".
    lblDate->setText(calTag_ + "/" + QString("%1").arg(cell->text().toInt(), 2, 10, QChar('0')));
    formTag_ = lblDate->text();
    // Hiding the dialog ends exec() in PickDate.
    hide();
  } catch (...) {
    ReportError("fgCal_Click", CurrentError());
  }
}

void frmFgDate::MoveMonth(int months) {
  try {
    auto shown = ParseDate(S(lblDate->text()));
    if (!shown) return;
    int month = shown->month + months, year = shown->year;
    if (month < 1) month = 12, --year;
    if (month > 12) month = 1, ++year;
    // Clamps the day so that moving back from 2024/03/31 shows 2024/02/29.
    const int day = std::min(shown->day, DaysInMonth(year, month));
    DoCalendar({year, month, day, 0, 0, 0});
  } catch (...) {
    // The log label follows the direction of the move.
    ReportError(months < 0 ? "imgPrev_Click" : "imgNext_Click", CurrentError());
  }
}

bool frmFgDate::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fgCal && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Enter on a day picks it. Enter in the header row is swallowed and never reaches the
      // dialog's buttons.
      if (fgCal->currentRow() > 0) fgCal_Click(fgCal->currentRow(), fgCal->currentColumn());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool frmFgDate::PickDate(std::optional<std::string> pvDate) {
  try {
    // Cleared so that a pick from an earlier call cannot count as a pick now.
    formTag_.clear();
    if (pvDate) {
      auto date = ParseDate(*pvDate);
      // An unreadable date falls back to today.
      DoCalendar(date ? *date : GetClock().Now());
    }
    // Enter picks and the arrow keys move from the first moment.
    fgCal->setFocus();
    exec();
    if (formTag_.isEmpty()) return false;
    auto picked = ParseDate(S(formTag_));
    if (!picked) return false;
    // Both the display form and the date alone are kept for the caller.
    DATEPICKED = DBDateDisp(*picked);
    pickedDate_ = picked->DateOnly();
    return true;
  } catch (...) {
    ReportError("frmFgDate_PickDate", CurrentError());
    return false;
  }
}

}  // namespace tovrak
