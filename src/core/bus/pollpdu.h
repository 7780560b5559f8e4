#pragma once

#include <QByteArray>

// The request a poll sends for the page polled: 2 reads the five registers
// of the selected module, anything else the forty of modules 0 to 7.
QByteArray pollPdu(int pageTag, int selectedModule);
