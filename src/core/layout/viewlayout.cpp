/*
 * Computes positions for the live panel, the button group below it and an 8 by 8 module grid, from
 * sizes passed in and the fixed pixel constants here. Nothing is stored, so callers ask again
 * after a resize. The live panel's height feeds the button group's top, and the cell size feeds
 * the cell bounds.
 */
#include "core/layout/viewlayout.h"

namespace {

constexpr int kSheetMargin = 8;
constexpr int kLivePanelInset = 4;
constexpr int kControlGap = 4;

constexpr int kGroupFrameWidth = 3;
constexpr int kGroupFrameHeight = 18;
constexpr int kGroupInnerLeft = 2;
constexpr int kGroupInnerTop = 16;

constexpr int kRowLeft = 32;
constexpr int kRowStride = 40;
constexpr int kFirstRowTop = 40;
constexpr int kSelectorTop = 16;
constexpr int kSelectorWidth = 96;

constexpr int kDataEditWidth = 81;
constexpr int kCaptionTop = 1;

} // namespace

int livePanelHeight(int sheetHeight)
{
    return (sheetHeight / 5) * 2;
}

QRect livePanelRect(const QSize &sheet)
{
    // The inset moves the panel down without shortening it, so it ends 4 pixels past
    // livePanelHeight(); the group's margin of 8 leaves a gap of 4.
    return QRect(kLivePanelInset, kLivePanelInset, sheet.width() - 2 * kLivePanelInset,
                 livePanelHeight(sheet.height()));
}

QRect buttonGroupRect(const QSize &sheet, int livePanelHeight)
{
    const int top = livePanelHeight + kSheetMargin;
    return QRect(0, top, sheet.width(), sheet.height() - top - kSheetMargin);
}

QRect functionButtonRect(const QSize &group, int index)
{
    const int width = (group.width() - kGroupFrameWidth) / kFunctionButtonColumns;
    // The column count also serves as the row count, which holds only while 100 buttons stand in
    // 10 columns.
    const int height = (group.height() - kGroupFrameHeight) / kFunctionButtonColumns;
    const int row = index / kFunctionButtonColumns;
    const int column = index % kFunctionButtonColumns;
    // In an 800 by 284 group a button is 79 by 26, so index 37 (row 3, column 7) lands at 555, 94.
    return QRect(column * width + kGroupInnerLeft, row * height + kGroupInnerTop, width, height);
}

LivePanelPlaces livePanelPlaces(int rowWidth, int valueTop)
{
    LivePanelPlaces places;
    places.grossRow = QPoint(kRowLeft, kFirstRowTop);
    places.netRow = QPoint(kRowLeft, kFirstRowTop + kRowStride);
    places.qualifierRow = QPoint(kRowLeft, kFirstRowTop + 2 * kRowStride);
    places.moduleSelector = QPoint(kRowLeft, kSelectorTop);
    places.moduleSelectorWidth = kSelectorWidth;
    places.scanCheck = QPoint(kRowLeft + kSelectorWidth + kControlGap, kSelectorTop);
    places.counterEdit = QPoint(places.grossRow.x() + rowWidth + kControlGap, places.grossRow.y() + valueTop);
    places.clearButton = QPoint(places.netRow.x() + rowWidth + kControlGap, places.netRow.y() + valueTop);
    return places;
}

DataShowPlaces dataShowPlaces(int labelHeight, int editHeight)
{
    DataShowPlaces places;
    places.name = QPoint(0, kCaptionTop);
    places.value = QRect(0, labelHeight, kDataEditWidth, editHeight);
    // Adds width() rather than using right(), which is one less: the edits start at 0, 85 and 170.
    places.minimum = QRect(places.value.x() + places.value.width() + kControlGap, labelHeight, kDataEditWidth,
                           editHeight);
    places.minCaption = QPoint(places.minimum.x(), kCaptionTop);
    places.maximum = QRect(places.minimum.x() + places.minimum.width() + kControlGap, labelHeight, kDataEditWidth,
                           editHeight);
    places.maxCaption = QPoint(places.maximum.x(), kCaptionTop);
    return places;
}

QSize gridCellSize(const QSize &sheet)
{
    // Division drops the remainder, which stays as extra space at the right and bottom: a 500
    // pixel width gives cells of 60 and leaves 4 over.
    return QSize((sheet.width() - 2 * kSheetMargin) / kGridSide, (sheet.height() - 2 * kSheetMargin) / kGridSide);
}

CellBounds gridCellBounds(const QSize &sheet, int row, int column)
{
    const QSize cell = gridCellSize(sheet);
    CellBounds bounds;
    bounds.left = kSheetMargin + column * cell.width();
    bounds.top = kSheetMargin + row * cell.height();
    // Equals the next column's left, so neighbouring cells meet without gap or overlap.
    bounds.right = bounds.left + cell.width();
    bounds.bottom = bounds.top + cell.height();
    return bounds;
}

int cellIndex(int row, int column)
{
    return column * kGridSide + row;
}

int cellIndexOfModule(int module)
{
    // Module 10 is row 1, column 2, hence index 2 * 8 + 1 = 17.
    return cellIndex(module / kGridSide, module % kGridSide);
}
