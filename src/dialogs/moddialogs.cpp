#include "dialogs/moddialogs.h"

TModDialogs *ModDialogs = nullptr;

TModDialogs::TModDialogs(QObject *owner)
    : QObject(owner)
{
}

void TModDialogs::OpenDialogFor(TfnButton *)
{
}

void TModDialogs::DispatchResponse(const QByteArray &)
{
    ++m_dispatched;
}
