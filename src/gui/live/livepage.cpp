/*
 * Puts the live view and the function buttons on one sheet and passes clicks on. The constructor
 * makes the buttons, disabled, inside a group box without a parent; buildSheet moves the box onto
 * the sheet and then applies the configuration, which decides what can be clicked. Layout runs
 * from the live view to the box to the buttons, since each step needs the size set before it.
 */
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
    , m_configuration(configuration)
    , m_liveView(new LiveView(this))
    , m_buttonGroup(new QGroupBox)
{
    for (int i = 0; i < kButtonCount; ++i) {
        auto *button = new FunctionButton(i, m_buttonGroup);
        m_buttons[std::size_t(i)] = button;
        button->setObjectName(QStringLiteral("fnButton%1").arg(i));
        button->setEnabled(false);
        connect(button, &QPushButton::clicked, this, [this, button] { onFunctionButtonClicked(button); });
    }
}

// Once buildSheet has given the box a parent, Qt deletes it with that parent. Only a box without
// one is left to delete here, and its buttons go with it.
LivePage::~LivePage()
{
    if (m_buttonGroup && !m_buttonGroup->parent())
        delete m_buttonGroup.data();
}

void LivePage::buildSheet(QWidget *sheet, QList<ConfigProblem> *problems)
{
    m_sheet = sheet;
    m_liveView->buildSheet(sheet);
    if (m_buttonGroup) {
        m_buttonGroup->setParent(sheet);
        // A sheet already on screen does not show a newly adopted child.
        m_buttonGroup->show();
        m_buttonGroup->setTitle(QStringLiteral("Velk Functions"));
    }
    // Any change of the box counts, the way a click does, whoever makes it.
    if (m_liveView->scanCheck() && !m_scanConnection)
        m_scanConnection = connect(m_liveView->scanCheck(), &QCheckBox::toggled, this,
                                   [this] { onScanClicked(m_liveView->scanCheck()); });

    // The scan needs a list to write to, so problems the caller did not ask for land in one that
    // is dropped on return.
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
        const FunctionButton *button = m_buttons[std::size_t(i)];
        if (!button)
            continue;
        // definition() takes the caption from the widget itself, so a button that no line names
        // keeps the text it shows now.
        definitions[std::size_t(i)] = button->definition();
    }

    scanButtonSection(m_configuration->lines(), definitions, problems);

    for (int i = 0; i < kButtonCount; ++i) {
        FunctionButton *button = m_buttons[std::size_t(i)];
        if (!button)
            continue;
        const ButtonDefinition &definition = definitions[std::size_t(i)];
        button->setDefinition(definition);
        button->setEnabled(canBeClicked(definition));
    }
}

void LivePage::arrangeControls()
{
    if (!m_sheet)
        return;
    const QSize sheet = m_sheet->size();
    const QRect live = livePanelRect(sheet);
    m_liveView->setTop(live.y());
    m_liveView->setLeft(live.x());
    m_liveView->setWidth(live.width());
    m_liveView->setHeight(live.height());
    m_liveView->arrangeControls();

    // The live view must have its new height by now, because the box is placed from it.
    if (!m_buttonGroup)
        return;
    // The group box keeps its left edge; only the live view is inset.
    const QRect group = buttonGroupRect(sheet, m_liveView->height());
    m_buttonGroup->setGeometry(m_buttonGroup->x(), group.y(), group.width(), group.height());
    // Button positions derive from the box's size, so this has to follow its setGeometry.
    for (int i = 0; i < kButtonCount; ++i) {
        if (FunctionButton *button = m_buttons[std::size_t(i)])
            button->setGeometry(functionButtonRect(m_buttonGroup->size(), i));
    }
}

void LivePage::showLiveData(const QByteArray &frame, int module)
{
    m_liveView->showLiveData(frame, module);
}

int LivePage::selectedModule() const
{
    return m_liveView->selectedModule();
}

void LivePage::onScanClicked(QObject *sender)
{
    Q_UNUSED(sender)
    if (!m_sheet)
        return;
    // A page of a tab widget lives in the widget's internal stack, so the
    // page control is an ancestor, not necessarily the parent.
    for (QWidget *ancestor = m_sheet->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *pages = qobject_cast<QTabWidget *>(ancestor)) {
            // The index has not changed, so Qt would not send this signal by itself; emitting it
            // makes the listeners act as if the page had just been chosen. indexOf gives -1 when
            // the sheet is no page of this widget, and then nothing is sent.
            if (pages->indexOf(m_sheet) >= 0)
                Q_EMIT pages->currentChanged(pages->currentIndex());
            return;
        }
    }
}

void LivePage::onFunctionButtonClicked(QObject *sender)
{
    // The cast gives null for a sender of another type. A button without a definition in use sends
    // nothing, even if code clicks it.
    auto *button = qobject_cast<FunctionButton *>(sender);
    if (!button || !button->inUse())
        return;
    Q_EMIT buttonClicked(button->number(), button->definition());
}
