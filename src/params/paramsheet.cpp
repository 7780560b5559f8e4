/*
 * Ties a sheet to its tab page and gives it one Read button; while that exists, a further
 * AttachPage call changes only Page.
 */
#include "params/paramsheet.h"

#include "params/paramentry.h"
#include "params/paramlogic.h"

#include <QPushButton>
#include <QWidget>

TParamSheet::TParamSheet(QObject *owner)
    : QObject(owner)
{
}

void TParamSheet::AttachPage(QWidget *tabSheet)
{
    Page = tabSheet;
    if (ReadButton || !tabSheet)
        return;
    ReadButton = new QPushButton(QStringLiteral("Read"), tabSheet);
    ReadButton->setObjectName(QStringLiteral("btnRead"));
    ReadButton->setGeometry(paramReadButtonRect());
}
