#pragma once

#include "core/params/paramcompare.h"
#include "core/params/transferreport.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

// A parameter file against a module, row by row: what differs is marked and
// counted, unknown rows are listed and never written. After a restore each
// written row says whether the module, read back, holds the file's value.
class ComparisonWindow final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ComparisonWindow)
public:
    enum Column { SheetColumn, CaptionColumn, AddressColumn, FileColumn, ModuleColumn, StateColumn, ColumnCount };

    explicit ComparisonWindow(QWidget *parent = nullptr);

    // heading names the file and the module: "velk2.kvp against Velk5 (the file was saved from Velk2 at ...)".
    void showComparison(const QString &heading, const Comparison &comparison, const ParameterList &list);
    // Marks the rows a restore wrote, with what the read-back found.
    void showResults(const ModuleReport &report);
    // Writing, or not: the buttons wait while a transfer runs.
    void setBusy(bool busy);

    QTableWidget *table() const { return m_table; }
    QLabel *heading() const { return m_heading; }
    QLabel *summary() const { return m_summary; }
    QPushButton *writeDifferencesButton() const { return m_writeButton; }
    QPushButton *copyButton() const { return m_copyButton; }

Q_SIGNALS:
    void writeDifferencesClicked();
    void copyClicked();

private:
    void updateButtons();

    QLabel *m_heading = nullptr;
    QLabel *m_summary = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_writeButton = nullptr;
    QPushButton *m_copyButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    Comparison m_comparison;
    bool m_busy = false;
};
