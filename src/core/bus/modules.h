#pragma once

#include <QString>

// The modules behind one gateway: unit ids 0 to 63.
constexpr int kModuleCount = 64;

// "Velk" + the module number in plain decimal.
QString moduleName(int module);
