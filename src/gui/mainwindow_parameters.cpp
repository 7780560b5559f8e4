// The window's side of the parameter cycle: what a click on "Set" or "Read"
// asks of the core.
#include "gui/mainwindow.h"

#include "core/bus/buscore.h"
#include "core/config/intconv.h"
#include "core/link/gatewaylink.h"
#include "gui/live/livepage.h"
#include "gui/parameters/parameterrow.h"
#include "gui/parameters/parametersheet.h"
#include "gui/platform/messagebox.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

void MainWindow::onParameterRequest(QObject *sender)
{
    if (auto *entry = qobject_cast<ParameterRow *>(sender)) {
        const IntConversion value = convertInteger(entry->valueEdit()->text());
        if (!value.ok) {
            // The operator learns which row it was; the text stays for mending.
            showMessageBox(QStringLiteral("SetButtonClick"),
                           entry->nameLabel()->text() + QLatin1Char('\r') + QString::number(entry->tag()));
            return;
        }
        m_core->queueParamWrite(quint8(m_livePage.selectedModule()), entry->address(), value.value);
        return;
    }
    if (auto *sheet = qobject_cast<ParameterSheet *>(sender))
        m_core->startParamRead(sheet->tag());
}
