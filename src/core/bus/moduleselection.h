#pragma once

#include "core/bus/modules.h"

#include <QObject>

// The module the operator works on: the live view shows it, the sheets, the
// dialogs and the direct buttons act on it. One object holds it and says when
// it changes, so nothing reads it from a widget at the moment of a request.
class ModuleSelection final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModuleSelection)
public:
    explicit ModuleSelection(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    int module() const { return m_module; }
    // A number outside 0 to 63 names no module and changes nothing.
    void select(int module)
    {
        if (module < 0 || module >= kModuleCount || module == m_module)
            return;
        m_module = module;
        Q_EMIT changed(module);
    }

Q_SIGNALS:
    void changed(int module);

private:
    int m_module = 0;
};
