#include "gui/live/livepage.h"

#include "core/config/configuration.h"
#include "core/layout/viewlayout.h"
#include "gui/live/functionbutton.h"
#include "gui/live/liveview.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QTabWidget>
#include <QWidget>

static_assert(kButtonCount == kFunctionButtonCount, "the grammar and the page must agree on the number of buttons");

LivePage::LivePage(const Configuration *configuration, QObject *owner)
    : QObject(owner)
    , LivePanel(new LiveView(this))
    , ButtonGroup(new QGroupBox)
    , m_configuration(configuration)
{
    for (int i = 0; i < kButtonCount; ++i) {
        auto *button = new FunctionButton(ButtonGroup);
        Buttons[std::size_t(i)] = button;
        button->Tag = i;
        button->setObjectName(QStringLiteral("fnButton%1").arg(i));
        button->InUse = false;
        button->setEnabled(false);
        connect(button, &QPushButton::clicked, this, [this, button] { onFunctionButtonClicked(button); });
    }
}

LivePage::~LivePage()
{
    if (ButtonGroup && !ButtonGroup->parent())
        delete ButtonGroup.data();
}

void LivePage::buildSheet(QWidget *sheet, QList<ConfigProblem> *problems)
{
    Sheet = sheet;
    LivePanel->buildSheet(sheet);
    if (ButtonGroup) {
        ButtonGroup->setParent(sheet);
        // A sheet already on screen does not show a newly adopted child.
        ButtonGroup->show();
        ButtonGroup->setTitle(QStringLiteral("Velk Functions"));
    }
    // Any change of the box counts, the way a click does, whoever makes it.
    if (LivePanel->ScanCheck && !m_scanConnection)
        m_scanConnection = connect(LivePanel->ScanCheck, &QCheckBox::toggled, this,
                                   [this] { onScanClicked(LivePanel->ScanCheck); });

    QList<ConfigProblem> ignored;
    fillButtonsFromConfiguration(problems ? *problems : ignored);
}

void LivePage::fillButtonsFromConfiguration(QList<ConfigProblem> &problems)
{
    if (!m_configuration)
        return;
    // Start from what the buttons hold, so copying every definition back
    // changes only the buttons that lines name.
    ButtonDefinitions definitions;
    for (int i = 0; i < kButtonCount; ++i) {
        const FunctionButton *button = Buttons[std::size_t(i)];
        if (!button)
            continue;
        definitions[std::size_t(i)] = button->definition();
    }

    scanButtonSection(m_configuration->lines(), definitions, problems);

    for (int i = 0; i < kButtonCount; ++i) {
        FunctionButton *button = Buttons[std::size_t(i)];
        if (!button)
            continue;
        const ButtonDefinition &definition = definitions[std::size_t(i)];
        button->InUse = definition.InUse;
        button->setText(definition.Caption);
        button->Title = definition.Title;
        button->Description = definition.Description;
        button->setHint(definition.Hint);
        button->RegisterWord = definition.RegisterWord;
        button->DialogKind = definition.DialogKind;
        button->DataKind = definition.DataKind;
        button->setEnabled(canBeClicked(definition));
    }
}

void LivePage::arrangeControls()
{
    if (!Sheet)
        return;
    const QSize sheet = Sheet->size();
    const QRect live = livePanelRect(sheet);
    LivePanel->setTop(live.y());
    LivePanel->setLeft(live.x());
    LivePanel->setWidth(live.width());
    LivePanel->setHeight(live.height());
    LivePanel->arrangeControls();

    if (!ButtonGroup)
        return;
    // The group box keeps its left edge; only the live view is inset.
    const QRect group = buttonGroupRect(sheet, LivePanel->height());
    ButtonGroup->setGeometry(ButtonGroup->x(), group.y(), group.width(), group.height());
    for (int i = 0; i < kButtonCount; ++i) {
        if (FunctionButton *button = Buttons[std::size_t(i)])
            button->setGeometry(functionButtonRect(ButtonGroup->size(), i));
    }
}

void LivePage::showLiveData(const QByteArray &frame)
{
    LivePanel->showLiveData(frame);
}

int LivePage::selectedModule() const
{
    return LivePanel->selectedModule();
}

void LivePage::onScanClicked(QObject *sender)
{
    Q_UNUSED(sender)
    if (!Sheet)
        return;
    // A page of a tab widget lives in the widget's internal stack, so the
    // page control is an ancestor, not necessarily the parent.
    for (QWidget *ancestor = Sheet->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *pages = qobject_cast<QTabWidget *>(ancestor)) {
            if (pages->indexOf(Sheet) >= 0)
                Q_EMIT pages->currentChanged(pages->currentIndex());
            return;
        }
    }
}

void LivePage::onFunctionButtonClicked(QObject *sender)
{
    auto *button = qobject_cast<FunctionButton *>(sender);
    if (!button || !button->InUse)
        return;
    Q_EMIT buttonClicked(button->Tag, button->definition());
}
