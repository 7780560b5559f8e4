#include "gui/parameters/parameterrow.h"

#include "core/bus/paramlogic.h"
#include "core/config/confgrammar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

ParameterRow::ParameterRow(QWidget *tabSheet, const QString &itemLine, int position, quint16 address)
    : QWidget(tabSheet)
    , m_address(address)
    , m_tag(position)
{
    const int width = tabSheet ? tabSheet->width() : 0;
    const ParamEntryLayout layout = paramEntryLayout(width);
    setGeometry(layout.panel);

    m_nameLabel = new QLabel(this);
    // Labels come from a text file; markup in them is meant literally.
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel->setText(itemLabel(itemLine));
    m_nameLabel->move(layout.label);
    m_nameLabel->adjustSize();

    m_valueEdit = new QLineEdit(this);
    m_valueEdit->setObjectName(QStringLiteral("edbxValue"));
    m_valueEdit->setGeometry(layout.edit);
    m_windowColour = m_valueEdit->palette().color(QPalette::Base);
    m_faceColour = m_valueEdit->palette().color(QPalette::Button);
    // textChanged also fires when we set the text ourselves; the callers that
    // do so quieten the button afterwards.
    connect(m_valueEdit, &QLineEdit::textChanged, this, &ParameterRow::onValueEdited);

    m_setButton = new QPushButton(QStringLiteral("Set"), this);
    m_setButton->setObjectName(QStringLiteral("btnSet"));
    m_setButton->setGeometry(layout.button);
    m_setButton->setEnabled(false);
    connect(m_setButton, &QPushButton::clicked, this, &ParameterRow::onSetClicked);
    // An edited row's "Set" is its default button, and a default button
    // answers Enter. Qt honours that only inside dialogs, so the row does it:
    // Return and the keypad's Enter both arrive here.
    connect(m_valueEdit, &QLineEdit::returnPressed, this, [this] {
        if (m_setButton->isEnabled() && m_setButton->isDefault())
            m_setButton->click();
    });
}

void ParameterRow::setOnSet(SetHandler handler)
{
    m_onSet = std::move(handler);
}

void ParameterRow::onSetClicked()
{
    // The request goes first, so the handler still sees the button as the
    // operator left it; the button is disabled even when the request failed.
    if (m_onSet)
        m_onSet(this);
    quieten();
}

void ParameterRow::onValueEdited()
{
    m_setButton->setEnabled(true);
    m_setButton->setDefault(true);
}

void ParameterRow::showValue(const QString &text)
{
    setValueColour(false);
    m_valueEdit->setText(text);
    quieten();
}

void ParameterRow::showNoValue()
{
    m_valueEdit->clear();
    setValueColour(true);
    quieten();
}

void ParameterRow::clearValue()
{
    m_valueEdit->clear();
    quieten();
}

QColor ParameterRow::valueColour() const
{
    return m_valueEdit->palette().color(QPalette::Base);
}

void ParameterRow::setValueColour(bool noValue)
{
    m_noValue = noValue;
    QPalette palette = m_valueEdit->palette();
    palette.setColor(QPalette::Base, noValue ? m_faceColour : m_windowColour);
    m_valueEdit->setPalette(palette);
}

void ParameterRow::quieten()
{
    m_setButton->setDefault(false);
    m_setButton->setEnabled(false);
}
