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
    // tag: the request tag of the sheet's reads.
    ParameterSheet(int tag, QObject *owner);
    void addRow(ParameterRow *row);

    // Remembers the page and gives it its "Read" button, once.
    void attachPage(QWidget *tabSheet);

    QPointer<QWidget> page() const { return m_page; }
    QPointer<QPushButton> readButton() const { return m_readButton; }
    const QList<QPointer<ParameterRow>> &entries() const { return m_entries; }
    // The request tag of the sheet's reads: page index + 2.
    int tag() const { return m_tag; }

private:
    QPointer<QWidget> m_page;
    QPointer<QPushButton> m_readButton;
    QList<QPointer<ParameterRow>> m_entries;
    int m_tag = 0;
};
