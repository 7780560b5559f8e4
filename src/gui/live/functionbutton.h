#pragma once

#include "core/config/confgrammar.h"
#include "gui/viewcontrols.h"

#include <QPushButton>
#include <QString>
#include <QtGlobal>

// One of the 100 function buttons of the Velk page, holding the definition
// the configuration file gave it; a click hands that definition on.
class FunctionButton final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FunctionButton)
public:
    // number: 0 to 99, fixed for the button's life.
    explicit FunctionButton(int number, QWidget *parent = nullptr)
        : QPushButton(parent)
        , m_number(number)
    {
        resize(kButtonWidth, kButtonHeight);
    }

    int number() const { return m_number; }

    // What a click acts on, as the button shows it now: its caption and
    // whether it can be clicked are the widget's own.
    ButtonDefinition definition() const
    {
        ButtonDefinition d = m_definition;
        d.caption = text();
        d.enabled = isEnabledTo(parentWidget());
        return d;
    }
    bool inUse() const { return m_definition.inUse; }
    // Takes the definition and shows its caption and hint; whether it can
    // be clicked is the page's decision.
    void setDefinition(const ButtonDefinition &definition)
    {
        m_definition = definition;
        setText(definition.caption);
        setHint(this, definition.hint);
    }

    // As the configuration gave it; the tool-tip and status tip are its
    // display forms.
    QString hint() const { return m_definition.hint; }

private:
    ButtonDefinition m_definition;
    const int m_number;
};
