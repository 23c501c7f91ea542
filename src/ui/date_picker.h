// frmFgDate: a month calendar in which one day is picked with a click or
// Enter. Row 0 of the grid holds the weekday headers, rows 1 to 6 the
// weeks, Sunday first. Hidden, not destroyed, between uses.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <optional>
#include <string>

#include "base/datetime.h"

namespace tovrak {

class frmFgDate : public QDialog {
  Q_OBJECT
 public:
  explicit frmFgDate(QWidget* parent = nullptr);

  // Opens the month of `pvDate` (today's when it holds no date; the month
  // last shown when not given). True when a day was picked: DATEPICKED
  // then holds it in the Calendar display form. False when left; DATEPICKED
  // keeps what it held.
  bool PickDate(std::optional<std::string> pvDate = std::nullopt);
  std::string DATEPICKED;
  // The day last picked as a date, set with DATEPICKED: what the program
  // works with, while DATEPICKED is only for showing.
  const DateTime& pickedDate() const { return pickedDate_; }

  // Fills the grid and the labels for the month of `date` and selects its day.
  void DoCalendar(const DateTime& date);
  void imgPrev_Click() { MoveMonth(-1); }
  void imgNext_Click() { MoveMonth(1); }
  // A click on a cell: the header row and empty cells are ignored.
  void fgCal_Click(int row, int col);

  // Week rows the grid's height is shared by: 5, or 6 when the month
  // reaches the sixth week row.
  int weekRowsFitted() const { return weekRows_; }
  // The month shown, "YYYY/MM".
  const QString& calendarTag() const { return calTag_; }

  QTableWidget* fgCal;
  QLabel* Label1;
  QLabel* lblDate;
  QToolButton* imgPrev;
  QToolButton* imgNext;
  QPushButton* cmdExit;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void MoveMonth(int months);

  QString calTag_;   // the grid's tag
  QString formTag_;  // the picked day while open; empty: no choice
  int weekRows_ = 5;
  DateTime pickedDate_;
};

}  // namespace tovrak
