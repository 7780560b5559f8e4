#pragma once

#include <QString>
#include <QtGlobal>

// Text to signed 32-bit integer, the one conversion used wherever the operator
// or the configuration file gives us a number.
struct IntConversion
{
    bool ok = false;
    qint32 value = 0;
    QString error; // "'<text>' is not a valid integer value" when !ok
};

IntConversion convertInteger(const QString &text);

// The message a failed conversion carries.
QString invalidIntegerMessage(const QString &text);
