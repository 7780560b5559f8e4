// The parameter read and write cycle of the main window: "Set" queues one
// write, "Read" walks a sheet one parameter at a time, each read sent only
// once the previous one is answered, with a 2 s retry clock.
#include "app/mainform.h"

#include "config/intconv.h"
#include "link/modbusunit.h"
#include "params/paramentry.h"
#include "params/paramlogic.h"
#include "params/params.h"
#include "params/paramsheet.h"
#include "platform/messagebox.h"
#include "platform/taggedtimer.h"
#include "views/velkfunc.h"

#include <QLabel>
#include <QLineEdit>

namespace {
// A read goes out at the start and at two ticks; the third tick gives up.
constexpr quint32 kParamTries = 3;

quint8 selectedUnit()
{
    return Velkfunc ? quint8(Velkfunc->SelectedModule()) : 0;
}
} // namespace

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
        ModBus->QueueRequest(ParamWriteTag, selectedUnit(),
                             paramWritePdu(entry->Address, value.value));
        return;
    }
    if (auto *sheet = qobject_cast<TParamSheet *>(sender)) {
        // A cycle already running is abandoned: its late answers carry a
        // counter that no longer matches.
        ParamCursor = paramCursorStart(sheet->Tag);
        if (PollTimer)
            PollTimer->stop();
        NextParamRead(sheet);
    }
}

void TMainForm::NextParamRead(QObject *sender)
{
    if (qobject_cast<TModBus *>(sender)) {
        // An answer while nothing is being read must not start a read of
        // register 2 with tag 0.
        if (ParamCursor == 0)
            return;
        ParamRetries = 0;
        ParamCursor += 2;
        const TParamSheet *sheet = Params ? Params->SheetAt(paramCursorTag(ParamCursor) - 2) : nullptr;
        if (sheet && paramCursorEntryIndex(ParamCursor) >= sheet->Entries.size())
            ParamCursor = 0;
        // The next row has no frame of its own yet.
        ParamReadCounter = -1;
    } else if (qobject_cast<TParamSheet *>(sender)) {
        ParamRetries = 0;
        ParamReadCounter = -1;
        // A cycle that was running keeps its clock's rhythm.
        if (ParamTimer && !ParamTimer->isActive())
            ParamTimer->start();
    } else if (qobject_cast<QTimer *>(sender)) {
        ++ParamRetries;
    } else {
        return;
    }

    if (ParamRetries < kParamTries && ParamCursor != 0) {
        sendParamRead();
        return;
    }

    ParamCursor = 0;
    ParamReadCounter = -1;
    if (PollEnabled && PollTimer && !PollTimer->isActive())
        PollTimer->start();
    if (ParamTimer)
        ParamTimer->stop();
}

void TMainForm::sendParamRead()
{
    if (!ModBus)
        return;
    // The link builds our read only when it is connected and has nothing
    // queued; otherwise it sends a queued frame or nothing.
    const SendOutcome sent = ModBus->SendRequest(quint8(paramCursorTag(ParamCursor)), selectedUnit(),
                                                 paramReadPdu(paramCursorAddress(ParamCursor)));
    if (sent.kind == SendOutcome::Kind::Built)
        ParamReadCounter = sent.counter;
    // When nothing was built, a read built earlier for this same row (at the
    // start or an earlier tick) is still the one whose answer counts, so the
    // remembered counter stays as it was.
}
