#pragma once

#include "core/params/parameterlist.h"

#include <QByteArray>
#include <QString>

// One line each for the traffic log's "Decode" option: what a frame means for
// a module, in the words the rest of the program uses. Both read only the
// bytes the frame has, so any byte string gets a line.

// What a frame the program wrote asks, in a few words. parameters: the rows
// the configuration names, for "Filling row 2 (0x2302)"; an empty list names
// registers alone.
QString describeRequest(const QByteArray &request, const ParameterList &parameters);

// What a received frame means, read with the request it answers (empty when
// it answers none the program still waits for).
QString describeAnswer(const QByteArray &answer, const QByteArray &request, const ParameterList &parameters);
