#pragma once

#include "core/config/confgrammar.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QTabWidget;
class ParameterRow;
class ParameterSheet;

// Turns the pages of the parameter page control into parameter sheets built
// from the configuration lines, and shows the answers to parameter reads.
// Talking to the device is left to the handler given to setOnRequest.
class ParameterPages final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ParameterPages)
public:
    // Sender is the ParameterSheet whose "Read" or the ParameterRow whose "Set"
    // was clicked.
    using RequestHandler = std::function<void(QObject *sender)>;

    // Builds a sheet for each of the first four pages of pages (which also
    // owns this object), with the rows its block in lines lists.
    ParameterPages(QTabWidget *pages, const QStringList &lines);
    ~ParameterPages() override;

    QPointer<QTabWidget> pages() const { return m_pages; }
    RequestHandler onRequest() const { return m_onRequest; }
    const QList<ParameterSheet *> &sheets() const { return m_sheets; }

    void setOnRequest(RequestHandler handler);

    // The sheet at index, or nullptr when there is none.
    ParameterSheet *sheetAt(int index) const;

    // The row at entryIndex of the sheet at sheetIndex, or nullptr.
    ParameterRow *rowAt(int sheetIndex, int entryIndex) const;
    // Rows of the sheet at sheetIndex; -1 when there is no such sheet.
    int rowCount(int sheetIndex) const;
    // Shows a read value in a row, or empties and greys it for an answer
    // without one. A row that does not exist is left alone.
    void showValue(int sheetIndex, int entryIndex, const QString &text);
    void showNoValue(int sheetIndex, int entryIndex);
    // Empties every row of every sheet.
    void clearValues();

    // Handlers, public so that tests can drive them the way the toolkit would.
    void onReadClicked(QObject *sender);
    void onRowSet(QObject *sender);

    // Item lines beyond the 127th of a block: not shown, one problem each
    // (1-based line number, the line, why).
    QList<ConfigProblem> refusedItems() const { return m_refused; }
    // The same, one line of text per sheet concerned, for the start-up report.
    QStringList refusalReport() const { return m_report; }

private:
    QPointer<QTabWidget> m_pages;
    RequestHandler m_onRequest;
    QList<ParameterSheet *> m_sheets;

    void buildSheet(int index, const QStringList &lines);

    QList<ConfigProblem> m_refused;
    QStringList m_report;
};
