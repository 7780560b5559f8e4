#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

// Runs what is due, repaints above all, the way the event loop would.
inline void paintWhatIsDue()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

// What the window's backing store holds where the widget is: what went to
// the screen, not a fresh rendering.
inline QImage onScreen(const QWidget *widget)
{
    const QWidget *window = widget->window();
    const QImage image = window->screen()->grabWindow(window->winId()).toImage();
    return image.copy(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()));
}
