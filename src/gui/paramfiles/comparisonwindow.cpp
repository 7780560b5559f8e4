/*
 * Shows a parameter file compared with a module's values, one table row per parameter, and later
 * marks the same rows with the outcome of a write. showComparison keeps a copy of the comparison
 * and fills the table in the same order, so index i means the same row in both; showResults
 * depends on that and needs showComparison to have run first. Both finish in updateButtons, which
 * works from the kept comparison and the busy flag. Nothing is written to a module here: the two
 * action buttons only pass their clicks on.
 */
#include "gui/paramfiles/comparisonwindow.h"

#include "core/bus/paramlogic.h"
#include "core/link/modbusframe.h"

#include <QBrush>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Tests whether there is a value, not what it is, so a reading of 0 shows as "0".
QString valueText(const std::optional<qint32> &value)
{
    return value ? QString::number(*value) : QStringLiteral("no answer");
}

// Colours that read on a light and a dark palette alike.
const QColor kDiffers(255, 200, 120);
// Serves both a row the module did not answer and a write that was not verified.
const QColor kFailed(255, 150, 150);
const QColor kVerified(170, 230, 170);
const QColor kUnknown(210, 210, 210);

QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    // Without the editable flag a cell can be selected but not typed over.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}
} // namespace

ComparisonWindow::ComparisonWindow(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ComparisonWindow"));
    setWindowTitle(QStringLiteral("Compare parameters"));
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("comparisonHeading"));
    m_heading->setWordWrap(true);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("comparisonSummary"));
    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("comparisonTable"));
    // The order of these labels must match the texts built in showComparison, as well as
    // ModuleColumn and StateColumn, through which showResults overwrites single cells.
    m_table->setHorizontalHeaderLabels({QStringLiteral("Sheet"), QStringLiteral("Caption"), QStringLiteral("Address"),
                                        QStringLiteral("In file"), QStringLiteral("In module"),
                                        QStringLiteral("State")});
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_writeButton = new QPushButton(QStringLiteral("Write differences"), this);
    m_writeButton->setObjectName(QStringLiteral("writeDifferencesButton"));
    m_writeButton->setToolTip(QStringLiteral("Write the file's value of every row that differs, then read them back"));
    m_copyButton = new QPushButton(QStringLiteral("Copy to modules..."), this);
    m_copyButton->setObjectName(QStringLiteral("copyToModulesButton"));
    m_copyButton->setToolTip(QStringLiteral("Write the file's values to other modules, reading each back"));
    m_closeButton = new QPushButton(QStringLiteral("Close"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(m_writeButton, &QPushButton::clicked, this, &ComparisonWindow::writeDifferencesClicked);
    connect(m_copyButton, &QPushButton::clicked, this, &ComparisonWindow::copyClicked);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::close);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_writeButton);
    buttons->addWidget(m_copyButton);
    buttons->addStretch();
    buttons->addWidget(m_closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_summary);
    layout->addWidget(m_table);
    layout->addLayout(buttons);
    resize(760, 520);
}

void ComparisonWindow::showComparison(const QString &heading, const Comparison &comparison, const ParameterList &list)
{
    Q_UNUSED(list)
    m_comparison = comparison;
    m_heading->setText(heading);
    // Setting the count also drops rows left from a longer earlier comparison. The rows that stay
    // get new items below, so no colour or bold type carries over from the last showing.
    m_table->setRowCount(int(comparison.rows.size()));
    QFont bold = m_table->font();
    bold.setBold(true);
    for (int i = 0; i < comparison.rows.size(); ++i) {
        const ComparedRow &row = comparison.rows.at(i);
        QString state = compareStateText(row.state);
        if (!row.note.isEmpty())
            state += QStringLiteral(": ") + row.note;
        // A dash marks a side that has nothing to show because of the row's state: no file value
        // for NotInFile, no module value for Unknown. That keeps both apart from "no answer",
        // which valueText gives for an empty value.
        const QStringList texts{paramSheetCaption(row.sheetIndex),
                                row.caption,
                                registerText(row.address),
                                row.state == CompareState::NotInFile ? QStringLiteral("-") : valueText(row.fileValue),
                                row.state == CompareState::Unknown ? QStringLiteral("-") : valueText(row.moduleValue),
                                state};
        for (int column = 0; column < ColumnCount; ++column) {
            QTableWidgetItem *item = cell(texts.at(column));
            // Rows in the remaining states keep the table's plain background; only a difference is
            // also set in bold.
            if (row.state == CompareState::Differs) {
                item->setBackground(kDiffers);
                item->setFont(bold);
            } else if (row.state == CompareState::Unknown) {
                item->setBackground(kUnknown);
            } else if (row.state == CompareState::NoAnswer) {
                item->setBackground(kFailed);
            }
            m_table->setItem(i, column, item);
        }
    }
    // Sizes are measured from the cells' contents, so this has to follow the filling.
    m_table->resizeColumnsToContents();
    m_table->resizeRowsToContents();
    m_summary->setText(QStringLiteral("%1 differ, %2 same, %3 no answer, %4 unknown, %5 without value in the file, "
                                      "%6 not in the file")
                           .arg(comparison.count(CompareState::Differs))
                           .arg(comparison.count(CompareState::Same))
                           .arg(comparison.count(CompareState::NoAnswer))
                           .arg(comparison.count(CompareState::Unknown))
                           .arg(comparison.count(CompareState::NoValueInFile))
                           .arg(comparison.count(CompareState::NotInFile)));
    updateButtons();
}

void ComparisonWindow::showResults(const ModuleReport &report)
{
    int verified = 0;
    for (const RowOutcome &outcome : report.rows) {
        for (int i = 0; i < m_comparison.rows.size(); ++i) {
            // Outcomes are matched by definitionIndex and not by position, since a report may
            // cover only some of the table's rows. Rows without an outcome keep their text and
            // colour.
            if (m_comparison.rows.at(i).definitionIndex != outcome.write.definitionIndex)
                continue;
            const bool ok = outcome.verdict == RowOutcome::Verdict::Verified;
            verified += ok ? 1 : 0;
            QString text = verdictText(outcome.verdict);
            if (!outcome.detail.isEmpty())
                text += QStringLiteral(": ") + outcome.detail;
            // item() gives null for a cell never set; showComparison fills every column of each
            // row, which makes these calls valid.
            m_table->item(i, StateColumn)->setText(text);
            m_table->item(i, ModuleColumn)->setText(valueText(outcome.readBack));
            for (int column = 0; column < ColumnCount; ++column)
                m_table->item(i, column)->setBackground(ok ? kVerified : kFailed);
            m_comparison.rows[i].moduleValue = outcome.readBack;
            // The kept comparison has to follow the table, because updateButtons asks it, not the
            // cells, what is left to write. A row that was not verified counts as Differs, even
            // when nothing was read back.
            m_comparison.rows[i].state = ok ? CompareState::Same : CompareState::Differs;
        }
    }
    // Whatever is not verified counts as failed, whether or not the write was acknowledged. With 5
    // outcomes, all acknowledged and 4 verified, the text is "5 written, 4 verified, 1 NOT
    // verified".
    const int failed = int(report.rows.size()) - verified;
    m_summary->setText(failed == 0 ? QStringLiteral("%1 written and verified").arg(verified)
                                   : QStringLiteral("%1 written, %2 verified, %3 NOT verified")
                                         .arg(report.countSent(RowOutcome::Sent::Acknowledged))
                                         .arg(verified)
                                         .arg(failed));
    updateButtons();
}

void ComparisonWindow::setBusy(bool busy)
{
    // The flag is kept, not just applied once, so that results or a new comparison shown during a
    // run do not enable the buttons again.
    m_busy = busy;
    updateButtons();
}

void ComparisonWindow::updateButtons()
{
    // Each button needs an idle window and something of its own to send: differing rows for
    // writing back, any file values for copying. So "Copy to modules..." can stay enabled when no
    // difference is left.
    m_writeButton->setEnabled(!m_busy && !m_comparison.differenceWrites().isEmpty());
    m_copyButton->setEnabled(!m_busy && !m_comparison.fileWrites().isEmpty());
}
