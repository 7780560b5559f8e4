#pragma once

#include <QDialog>
#include <QVector>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the modules a copy goes to, as "4-10, 12"; OK stays off until
// the text names at least one module and nothing else, and the line below
// the edit says why not.
class ModuleListDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModuleListDialog)
public:
    explicit ModuleListDialog(QWidget *parent = nullptr);

    QVector<int> modules() const { return m_modules; }
    QLineEdit *edit() const { return m_edit; }
    QLabel *problem() const { return m_problem; }
    QPushButton *okButton() const { return m_ok; }

private:
    void onTextChanged(const QString &text);

    QLineEdit *m_edit = nullptr;
    QLabel *m_problem = nullptr;
    QPushButton *m_ok = nullptr;
    QVector<int> m_modules;
};
