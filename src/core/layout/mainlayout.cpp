/*
 * Turns the outer window size and some current positions into rectangles by integer arithmetic,
 * keeping no state. The status line comes first because the heights above it derive from its top.
 */
#include "core/layout/mainlayout.h"

MainLayout computeMainLayout(const MainLayoutInput &in)
{
    const int W = in.outer.width();
    const int H = in.outer.height();
    MainLayout out;

    out.statusLine = QRect(0, H - 69, W - 8, 23);

    out.bgParameters = in.bgParameters;
    out.bgParameters.setHeight(out.statusLine.top() - 2);

    out.pageControl2 = in.pageControl2;
    out.pageControl2.setHeight(out.statusLine.top() - 10);
    out.pageControl2.setWidth(W - in.bgParameters.width() - 2 * in.pageControl2.left() - 12);

    // Needs the width set just above: with W 1000, a panel width of 200 and left 4, pageControl2
    // becomes 780 wide and the panel starts at 786.
    out.bgParameters.moveLeft(out.pageControl2.left() + out.pageControl2.width() + 2);

    out.pageControl1 = QRect(4, in.pageControl1.top(), in.bgParameters.width() - 8,
                             out.bgParameters.height() - in.pageControl1.top() - 4);

    out.memo1 = memoRect(in.communicationSheet, in.memo1.top());
    return out;
}

QRect memoRect(const QSize &communicationSheet, int memoTop)
{
    return QRect(4, memoTop, communicationSheet.width() - 8, communicationSheet.height() - memoTop - 4);
}

QSize tabSheetSize(const QSize &pageControl)
{
    return QSize(pageControl.width() - 8, pageControl.height() - 28);
}

QList<QRect> statusPanelRects(const QSize &line)
{
    constexpr int kGap = 2;
    const int h = line.height();
    const QRect connection(0, 0, 200, h);
    // QRect::right() is left + width - 1, hence the + 1: hints start at 202 and counters at 804.
    const QRect hints(connection.right() + 1 + kGap, 0, 600, h);
    const int countersLeft = hints.right() + 1 + kGap;
    const QRect counters(countersLeft, 0, qMax(50, line.width() - countersLeft), h);
    return {connection, hints, counters};
}
