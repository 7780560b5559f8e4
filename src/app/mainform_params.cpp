// The window's side of the parameter cycle: what a click on "Set" or "Read"
// asks of the core.
#include "app/mainform.h"

#include "app/buscore.h"
#include "config/intconv.h"
#include "link/modbusunit.h"
#include "params/paramentry.h"
#include "params/paramsheet.h"
#include "platform/messagebox.h"
#include "views/velkfunc.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

void TMainForm::ParamRequest(QObject *sender)
{
    if (auto *entry = qobject_cast<TParamEntry *>(sender)) {
        const IntConversion value = convertInteger(entry->ValueEdit->text());
        if (!value.ok || !ModBus) {
            // The operator learns which row it was; the text stays for mending.
            MessageBox(QStringLiteral("SetButtonClick"),
                       entry->NameLabel->text() + QLatin1Char('\r') + QString::number(entry->Tag));
            return;
        }
        Core->QueueParamWrite(Velkfunc ? quint8(Velkfunc->SelectedModule()) : 0, entry->Address, value.value);
        return;
    }
    if (auto *sheet = qobject_cast<TParamSheet *>(sender))
        Core->StartParamRead(sheet->Tag);
}

void TMainForm::NextParamRead(QObject *sender)
{
    if (qobject_cast<TModBus *>(sender))
        Core->NextParamRead(TBusCore::ParamStep::Answered);
    else if (qobject_cast<TParamSheet *>(sender))
        Core->NextParamRead(TBusCore::ParamStep::Started);
    else if (qobject_cast<QTimer *>(sender))
        Core->NextParamRead(TBusCore::ParamStep::Tick);
}
