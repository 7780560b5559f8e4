#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

// A part of a window found by its object name, the way the automation socket
// and a person find it, not through the window's members. A part that is not
// there stops the test at once with its name; maybePartOf answers null.
template <typename T> T *maybePartOf(const QObject *window, const QString &name)
{
    return window ? window->findChild<T *>(name) : nullptr;
}

template <typename T> T *partOf(const QObject *window, const QString &name)
{
    T *part = maybePartOf<T>(window, name);
    if (!part)
        qFatal("%s: no %s named \"%s\"", window ? qPrintable(window->objectName()) : "(no window)",
               T::staticMetaObject.className(), qPrintable(name));
    return part;
}
