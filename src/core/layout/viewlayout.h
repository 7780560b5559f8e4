#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// Layout arithmetic of the Velk page and the module grid. Every division
// truncates toward zero (plain C++ integer division), so a sheet too small
// for its margins gives empty rather than negative cells.

constexpr int kGridSide = 8;
constexpr int kFunctionButtonCount = 100;
constexpr int kFunctionButtonColumns = 10;

// --- Velk page ------------------------------------------------------------

// The live view takes two fifths of the sheet, rounded down before doubling
// so that it grows in steps of two pixels.
int livePanelHeight(int sheetHeight);
QRect livePanelRect(const QSize &sheet);

// The group box spans the whole sheet width from left 0 (only the live view
// above it is inset) and fills the height below the live view.
QRect buttonGroupRect(const QSize &sheet, int livePanelHeight);

// Buttons 0..9 form the top row; the group box's frame and caption take 2
// pixels at the left and 16 at the top.
QRect functionButtonRect(const QSize &group, int index);

// Places inside the live panel. The counter and the Clear button stand just
// right of the rows, level with the gross and the net value field.
struct LivePanelPlaces
{
    QPoint grossRow;
    QPoint netRow;
    QPoint qualifierRow;
    QPoint moduleSelector;
    int moduleSelectorWidth = 0;
    QPoint scanCheck;
    QPoint counterEdit;
    QPoint clearButton;
};

// rowWidth is the width of a value row, valueTop the top of its value field.
LivePanelPlaces livePanelPlaces(int rowWidth, int valueTop);

// Places inside one value row: caption labels on top, three edits below.
struct DataShowPlaces
{
    QPoint name;
    QRect value;
    QPoint minCaption;
    QRect minimum;
    QPoint maxCaption;
    QRect maximum;
};

DataShowPlaces dataShowPlaces(int labelHeight, int editHeight);

// --- Module grid ----------------------------------------------------------

// Left/top/right/bottom, the way the grid computes a cell; right and bottom are
// exclusive, so width = right - left.
struct CellBounds
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    QRect rect() const { return QRect(left, top, width(), height()); }
};

QSize gridCellSize(const QSize &sheet);
CellBounds gridCellBounds(const QSize &sheet, int row, int column);

// Module numbers run row by row, while the cell references are kept column
// by column: module n sits at (n mod 8) * 8 + n div 8.
int cellIndex(int row, int column);
int cellIndexOfModule(int module);
