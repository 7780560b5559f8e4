/*
 * Turns the pages of a tab control into sheets of parameter rows and carries traffic both ways
 * between those rows and one request handler. The constructor has buildSheet make each page's
 * sheet, wire its "Read" button and add its rows. Clicks come back through onReadClicked and
 * onRowSet and leave through the handler given to setOnRequest. Answers enter through showValue
 * and showNoValue, addressed by sheet and entry index, both counted from 0.
 */
#include "gui/parameters/parameterpages.h"

#include "core/bus/paramlogic.h"
#include "gui/parameters/parameterrow.h"
#include "gui/parameters/parametersheet.h"

#include <QPushButton>
#include <QTabWidget>

#include <utility>

ParameterPages::ParameterPages(QTabWidget *pages, const QStringList &lines)
    : QObject(pages)
    , m_pages(pages)
{
    // Only the four pages with a tag and a register base of their own become
    // sheets; a further page would collide with the tags of other requests.
    const int count = pages ? qMin(pages->count(), ParamSheetCount) : 0;
    for (int i = 0; i < count; ++i)
        buildSheet(i, lines);
}

ParameterPages::~ParameterPages()
{
    // The rows live on with their pages; they must not call back into us.
    for (ParameterSheet *sheet : std::as_const(m_sheets)) {
        // The list holds guarded pointers: a row deleted along with its page reads as null here.
        for (const QPointer<ParameterRow> &entry : std::as_const(sheet->entries())) {
            if (entry)
                entry->setOnSet(nullptr);
        }
    }
}

void ParameterPages::buildSheet(int index, const QStringList &lines)
{
    QWidget *page = m_pages->widget(index);
    auto *sheet = new ParameterSheet(paramSheetTag(index), this);
    sheet->attachPage(page);
    const quint16 base = paramSheetBase(index);

    QPushButton *button = sheet->readButton();
    // clicked does not say which button sent it, so the lambda carries the button along for
    // onReadClicked to match.
    connect(button, &QPushButton::clicked, this, [this, button] { onReadClicked(button); });
    // One append per page, in page order, keeps a sheet's place in m_sheets equal to its page
    // index, which sheetAt relies on.
    m_sheets.append(sheet);

    const QString caption = m_pages->tabText(index);
    const int header = parameterBlockHeader(lines, caption);
    const QStringList block = parameterBlock(lines, caption);
    const int width = page->width();
    for (int n = 1; n <= block.size(); ++n) {
        const QString &line = block.at(n - 1);
        if (n > ParamMaxEntries) {
            // The read cycle could never find the end of such a sheet.
            m_refused.append({header + n + 1, line,
                              tr("Sheet %1: parameter %2 is not shown (a sheet shows at most %3)")
                                  .arg(caption)
                                  .arg(n)
                                  .arg(ParamMaxEntries)});
            continue;
        }
        // The page is the row's parent and owns it. Position n counts from 1, while rowAt finds
        // the same row at n - 1.
        auto *entry = new ParameterRow(page, line, n, paramEntryAddress(base, n));
        sheet->addRow(entry);
        entry->setObjectName(QStringLiteral("row%1").arg(n));
        entry->setGeometry(paramEntryRow(width, n));
        entry->setOnSet([this](QObject *sender) { onRowSet(sender); });
    }
    if (block.size() > ParamMaxEntries) {
        m_report.append(tr("Sheet %1: parameter %2 and later (configuration lines %3 to %4) "
                           "are not shown; a sheet shows at most %5 parameters")
                            .arg(caption)
                            .arg(ParamMaxEntries + 1)
                            .arg(header + ParamMaxEntries + 2)
                            .arg(header + block.size() + 1)
                            .arg(ParamMaxEntries));
    }
}

void ParameterPages::setOnRequest(RequestHandler handler)
{
    m_onRequest = std::move(handler);
}

ParameterSheet *ParameterPages::sheetAt(int index) const
{
    if (index < 0 || index >= m_sheets.size())
        return nullptr;
    return m_sheets.at(index);
}

ParameterRow *ParameterPages::rowAt(int sheetIndex, int entryIndex) const
{
    const ParameterSheet *sheet = sheetAt(sheetIndex);
    // Even an index in range can give null, once the row's widget is gone, so callers test the
    // result.
    if (!sheet || entryIndex < 0 || entryIndex >= sheet->entries().size())
        return nullptr;
    return sheet->entries().at(entryIndex);
}

int ParameterPages::rowCount(int sheetIndex) const
{
    const ParameterSheet *sheet = sheetAt(sheetIndex);
    return sheet ? int(sheet->entries().size()) : -1;
}

void ParameterPages::showValue(int sheetIndex, int entryIndex, const QString &text)
{
    if (ParameterRow *entry = rowAt(sheetIndex, entryIndex))
        entry->showValue(text);
}

void ParameterPages::showNoValue(int sheetIndex, int entryIndex)
{
    if (ParameterRow *entry = rowAt(sheetIndex, entryIndex))
        entry->showNoValue();
}

void ParameterPages::clearValues()
{
    for (ParameterSheet *sheet : std::as_const(m_sheets)) {
        for (const QPointer<ParameterRow> &entry : std::as_const(sheet->entries())) {
            if (entry)
                entry->clearValue();
        }
    }
}

void ParameterPages::onReadClicked(QObject *sender)
{
    for (ParameterSheet *sheet : std::as_const(m_sheets)) {
        // A null sender must match nothing: a deleted button's guarded pointer is null too and
        // would compare equal.
        if (!sender || sheet->readButton() != sender)
            continue;
        // The rows are emptied before the request goes out, so an old value cannot pass for the
        // new answer.
        for (const QPointer<ParameterRow> &entry : std::as_const(sheet->entries())) {
            if (entry)
                entry->clearValue();
        }
        if (m_onRequest)
            m_onRequest(sheet);
    }
}

void ParameterPages::onRowSet(QObject *sender)
{
    if (m_onRequest)
        m_onRequest(sender);
}
