#pragma once

#include "core/config/confgrammar.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

#include <array>

class Configuration;
class QGroupBox;
class QWidget;
class LiveView;
class FunctionButton;

// The "Velk Data" page: the live view above, the 100 function buttons of the
// configuration file below.
class LivePage final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LivePage)
public:
    // Makes the live view and the group box with 100 disabled buttons; none of
    // them is on a page yet. The buttons are filled from configuration.
    explicit LivePage(const Configuration *configuration, QObject *owner = nullptr);
    ~LivePage() override;

    // Puts the page's controls on sheet and fills the buttons from the
    // function-button section of the configuration. Lines that could not be used are
    // appended to problems when it is given.
    void buildSheet(QWidget *sheet, QList<ConfigProblem> *problems = nullptr);
    void arrangeControls();
    void showLiveData(const QByteArray &frame, int module = -1);
    int selectedModule() const;

    // Whatever decides the polling of the page control holding the sheet
    // must look at the check box again.
    void onScanClicked(QObject *sender);
    // Shared click handler of all buttons; says which defined button it was.
    void onFunctionButtonClicked(QObject *sender);

    QPointer<QWidget> sheet() const { return m_sheet; }
    LiveView *liveView() const { return m_liveView; }
    // Made here without a parent and handed to the sheet by BuildSheet; this
    // object deletes it only if it never got there.
    QPointer<QGroupBox> buttonGroup() const { return m_buttonGroup; }
    // Index = button number = Tag.
    const std::array<QPointer<FunctionButton>, kButtonCount> &buttons() const { return m_buttons; }

Q_SIGNALS:
    // A button in use was clicked: its number (0 to 99) and what it holds.
    void buttonClicked(int number, const ButtonDefinition &definition);

private:
    void fillButtonsFromConfiguration(QList<ConfigProblem> &problems);

    const Configuration *m_configuration;
    QPointer<QWidget> m_sheet;
    LiveView *m_liveView = nullptr;
    QPointer<QGroupBox> m_buttonGroup;
    std::array<QPointer<FunctionButton>, kButtonCount> m_buttons;
    QMetaObject::Connection m_scanConnection;
};
