#pragma once

#include <QByteArray>
#include <QString>

// The standard names of Modbus exception codes, as a technician reads them
// in the manuals of gateways and devices: "server device busy".
QString modbusExceptionName(int code);

// "server device busy (exception 6)"; an unknown code gets its number alone.
QString modbusExceptionText(int code);

// Whether frame is an exception answer (function code with the top bit set),
// and its code (0 when the frame ends before it).
bool isExceptionAnswer(const QByteArray &frame, int *code = nullptr);
