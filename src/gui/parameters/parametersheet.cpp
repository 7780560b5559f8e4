#include "gui/parameters/parametersheet.h"

#include "core/bus/paramlogic.h"
#include "gui/parameters/parameterrow.h"

#include <QPushButton>
#include <QWidget>

ParameterSheet::ParameterSheet(QObject *owner)
    : QObject(owner)
{
}

void ParameterSheet::attachPage(QWidget *tabSheet)
{
    Page = tabSheet;
    if (ReadButton || !tabSheet)
        return;
    ReadButton = new QPushButton(QStringLiteral("Read"), tabSheet);
    ReadButton->setObjectName(QStringLiteral("btnRead"));
    ReadButton->setGeometry(paramReadButtonRect());
}
