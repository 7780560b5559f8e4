#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// Where the main window's big pieces go for a given outer window size.
// Kept free of widgets so the arithmetic can be checked on its own.
struct MainLayoutInput
{
    QSize outer;              // W and H: the window's outer size
    QRect pageControl2;       // current geometry (its Left stays)
    QRect bgParameters;       // current geometry (its Width stays)
    QRect pageControl1;       // current geometry (its Top stays)
    QSize communicationSheet; // the log page's current size
    QRect memo1;              // current geometry (its Top stays)
};

struct MainLayout
{
    QRect statusLine;
    QRect pageControl2;
    QRect bgParameters;
    QRect pageControl1;
    QRect memo1;
};

MainLayout computeMainLayout(const MainLayoutInput &in);

// The traffic log fills its page with 4 pixels to spare on three sides; its
// top stays where it is.
QRect memoRect(const QSize &communicationSheet, int memoTop);

// The client size of a tab page inside a page control of the given size:
// the page control's border and tab row take 8 pixels across and 28 down.
QSize tabSheetSize(const QSize &pageControl);

// The three status panels: connection (200), hints (600), counters (the rest
// of the line, at least 50), 2 pixels apart.
QList<QRect> statusPanelRects(const QSize &line);
