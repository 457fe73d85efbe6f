#pragma once
// The cell hint of the data lists: the value of the cell under the mouse as
// the grid's tooltip and in the one-line field "GridHint" under the grid;
// decimal values as "0.00". The grid's current row does not move.
class QLineEdit;
class QTableView;

namespace housing {

// Adds the field "GridHint" below the grid (into the grid's parent layout)
// and follows the mouse. Returns the field.
QLineEdit *attachGridHint(QTableView *grid);

} // namespace housing
