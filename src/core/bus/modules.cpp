/*
 * Builds a module's name from its number, without a range check.
 */
#include "core/bus/modules.h"

QString moduleName(int module)
{
    return QStringLiteral("Velk") + QString::number(module);
}
