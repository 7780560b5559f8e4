#include "gui/parameters/parameterrow.h"

#include "core/bus/paramlogic.h"
#include "core/config/confgrammar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

ParameterRow::ParameterRow(QWidget *tabSheet, const QString &itemLine)
    : QWidget(tabSheet)
{
    const int width = tabSheet ? tabSheet->width() : 0;
    const ParamEntryLayout layout = paramEntryLayout(width);
    setGeometry(layout.panel);

    NameLabel = new QLabel(this);
    // Labels come from a text file; markup in them is meant literally.
    NameLabel->setTextFormat(Qt::PlainText);
    NameLabel->setText(itemLabel(itemLine));
    NameLabel->move(layout.label);
    NameLabel->adjustSize();

    ValueEdit = new QLineEdit(this);
    ValueEdit->setObjectName(QStringLiteral("edbxValue"));
    ValueEdit->setGeometry(layout.edit);
    m_windowColour = ValueEdit->palette().color(QPalette::Base);
    m_faceColour = ValueEdit->palette().color(QPalette::Button);
    // textChanged also fires when we set the text ourselves; the callers that
    // do so quieten the button afterwards.
    connect(ValueEdit, &QLineEdit::textChanged, this, &ParameterRow::onValueEdited);

    SetButton = new QPushButton(QStringLiteral("Set"), this);
    SetButton->setObjectName(QStringLiteral("btnSet"));
    SetButton->setGeometry(layout.button);
    SetButton->setEnabled(false);
    connect(SetButton, &QPushButton::clicked, this, &ParameterRow::onSetClicked);
    // An edited row's "Set" is its default button, and a default button
    // answers Enter. Qt honours that only inside dialogs, so the row does it:
    // Return and the keypad's Enter both arrive here.
    connect(ValueEdit, &QLineEdit::returnPressed, this, [this] {
        if (SetButton->isEnabled() && SetButton->isDefault())
            SetButton->click();
    });
}

void ParameterRow::setOnSet(SetHandler handler)
{
    OnSet = std::move(handler);
}

void ParameterRow::onSetClicked()
{
    // The request goes first, so the handler still sees the button as the
    // operator left it; the button is disabled even when the request failed.
    if (OnSet)
        OnSet(this);
    quieten();
}

void ParameterRow::onValueEdited()
{
    SetButton->setEnabled(true);
    SetButton->setDefault(true);
}

void ParameterRow::showValue(const QString &text)
{
    setValueColour(false);
    ValueEdit->setText(text);
    quieten();
}

void ParameterRow::showNoValue()
{
    ValueEdit->clear();
    setValueColour(true);
    quieten();
}

void ParameterRow::clearValue()
{
    ValueEdit->clear();
    quieten();
}

QColor ParameterRow::valueColour() const
{
    return ValueEdit->palette().color(QPalette::Base);
}

void ParameterRow::setValueColour(bool noValue)
{
    m_noValue = noValue;
    QPalette palette = ValueEdit->palette();
    palette.setColor(QPalette::Base, noValue ? m_faceColour : m_windowColour);
    ValueEdit->setPalette(palette);
}

void ParameterRow::quieten()
{
    SetButton->setDefault(false);
    SetButton->setEnabled(false);
}
