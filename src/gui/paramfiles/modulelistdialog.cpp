/*
 * Keeps one parsed module list in step with the text: each change is parsed again, and the outcome
 * sets the stored list, the OK button and the message line together. The caller runs the dialog
 * and takes the list after it was accepted.
 */
#include "gui/paramfiles/modulelistdialog.h"

#include "core/params/modulelist.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ModuleListDialog::ModuleListDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ModuleListDialog"));
    setWindowTitle(QStringLiteral("Copy to modules"));
    auto *label = new QLabel(QStringLiteral("Modules (for example 4-10, 12):"), this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("modulesEdit"));
    label->setBuddy(m_edit);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("modulesProblem"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_edit, &QLineEdit::textChanged, this, &ModuleListDialog::onTextChanged);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    // An edit that starts empty sends no textChanged, so the first parse is made by hand; without
    // it the OK button would start enabled.
    onTextChanged(QString());
}

void ModuleListDialog::onTextChanged(const QString &text)
{
    QString why;
    const std::optional<QVector<int>> modules = parseModuleList(text, &why);
    // A text that does not parse leaves an empty list, not the one from the edit before.
    m_modules = modules.value_or(QVector<int>());
    m_ok->setEnabled(modules.has_value());
    m_problem->setText(modules ? QStringLiteral("%1 module(s): %2").arg(modules->size()).arg(moduleListText(*modules))
                               : why);
}
