/*
 * Ties one page to its "Read" button and rows through guarded pointers, which turn null when the
 * page deletes its widgets.
 */
#include "gui/parameters/parametersheet.h"

#include "core/bus/paramlogic.h"
#include "gui/parameters/parameterrow.h"

#include <QPushButton>
#include <QWidget>

ParameterSheet::ParameterSheet(int tag, QObject *owner)
    : QObject(owner)
    , m_tag(tag)
{
}

void ParameterSheet::attachPage(QWidget *tabSheet)
{
    m_page = tabSheet;
    // A later call changes m_page but adds no second button.
    if (m_readButton || !tabSheet)
        return;
    m_readButton = new QPushButton(QStringLiteral("Read"), tabSheet);
    m_readButton->setObjectName(QStringLiteral("btnRead"));
    m_readButton->setGeometry(paramReadButtonRect());
}

void ParameterSheet::addRow(ParameterRow *row)
{
    m_entries.append(row);
}
