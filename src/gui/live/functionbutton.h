#pragma once

#include "core/config/confgrammar.h"
#include "gui/viewcontrols.h"

#include <QPushButton>
#include <QString>
#include <QtGlobal>

// One of the 100 function buttons of the Velk page. The configuration file
// fills the definition; the dialog manager reads it when the button is clicked.
class FunctionButton final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FunctionButton)
public:
    explicit FunctionButton(QWidget *parent = nullptr)
        : QPushButton(parent)
    {
        resize(kButtonWidth, kButtonHeight);
    }

    // As the configuration gave it; the tool-tip and status tip are its
    // display forms.
    QString hint() const { return m_hint; }
    void setHint(const QString &text)
    {
        m_hint = text;
        ::setHint(this, text);
    }

    // What a click acts on: the definition as the button holds it now.
    ButtonDefinition definition() const
    {
        ButtonDefinition d;
        d.InUse = InUse;
        d.Caption = text();
        d.Title = Title;
        d.Description = Description;
        d.Hint = m_hint;
        d.RegisterWord = RegisterWord;
        d.DialogKind = DialogKind;
        d.DataKind = DataKind;
        d.Enabled = isEnabledTo(parentWidget());
        return d;
    }

    bool InUse = false;
    // Low word: the register every request of this button addresses; high
    // word: the value a direct button writes.
    qint32 RegisterWord = 0;
    quint8 DialogKind = 0;
    quint8 DataKind = 0;
    QString Title;
    QString Description;
    // The button's number, 0 to 99, fixed at creation.
    int Tag = 0;

private:
    QString m_hint;
};
