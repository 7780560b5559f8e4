#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QPushButton;
class QWidget;
class ParameterRow;

// One parameter page: its "Read" button and its rows. The page owns the
// widgets; the sheet only refers to them.
class ParameterSheet final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ParameterSheet)
public:
    explicit ParameterSheet(QObject *owner);

    // Remembers the page and gives it its "Read" button, once.
    void attachPage(QWidget *tabSheet);

    QPointer<QWidget> Page;
    QPointer<QPushButton> ReadButton;
    QList<QPointer<ParameterRow>> Entries;
    int Tag = 0; // request tag of the sheet: page index + 2
};
