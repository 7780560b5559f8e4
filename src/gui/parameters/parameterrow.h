#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// One row of a parameter sheet: label, value edit and "Set" button for one
// 32-bit device parameter held in the registers address() and address() + 1.
class ParameterRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ParameterRow)
public:
    using SetHandler = std::function<void(QObject *sender)>;

    // Builds the row on tabSheet from one item line of the configuration,
    // laid out for the width the tab sheet has at this moment. position:
    // counted from 1 within the sheet; address: the first of its registers.
    ParameterRow(QWidget *tabSheet, const QString &itemLine, int position = 0, quint16 address = 0);

    QLabel *nameLabel() const { return m_nameLabel; }
    QLineEdit *valueEdit() const { return m_valueEdit; }
    QPushButton *setButton() const { return m_setButton; }
    quint16 address() const { return m_address; }
    // Position within the sheet, counted from 1.
    int tag() const { return m_tag; }

    void setOnSet(SetHandler handler);

    // Handlers of the button's click and the edit's change, public so that
    // tests can drive them the way the toolkit would.
    void onSetClicked();
    void onValueEdited();

    // Shows a value read from the device, or marks the row as answered
    // without one (the edit then takes the button face colour).
    void showValue(const QString &text);
    void showNoValue();
    // Empties the edit for a new read; the colour stays as it was.
    void clearValue();

    // True while the edit carries the button face colour of an answer that
    // held no value.
    bool showsNoValue() const { return m_noValue; }
    QColor valueColour() const;

private:
    QLabel *m_nameLabel = nullptr;
    QLineEdit *m_valueEdit = nullptr;
    QPushButton *m_setButton = nullptr;
    SetHandler m_onSet;
    quint16 m_address = 0;
    int m_tag = 0;

    void setValueColour(bool noValue);
    void quieten();

    QColor m_windowColour;
    QColor m_faceColour;
    bool m_noValue = false;
};
