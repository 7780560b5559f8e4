/*
 * Shows the outcome of a copy in three forms: a sentence saying how many modules hold every value,
 * a table with one line per module, and the details as text. The constructor builds the empty
 * widgets once; showReports then refills all of them from the same reports, so a dialog that is
 * used again keeps nothing of the copy before.
 */
#include "gui/paramfiles/transfersummary.h"

#include "core/bus/modules.h"
#include "core/layout/viewlayout.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

TransferSummary::TransferSummary(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TransferSummary"));
    setWindowTitle(QStringLiteral("Copy to modules - summary"));
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("summaryHeading"));
    m_heading->setWordWrap(true);
    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("summaryTable"));
    // Labels are matched to columns by position, so they have to follow the order of the Column
    // enum, as do the cells in showReports.
    m_table->setHorizontalHeaderLabels({QStringLiteral("Module"), QStringLiteral("Written"), QStringLiteral("Verified"),
                                        QStringLiteral("Failed"), QStringLiteral("No answer"),
                                        QStringLiteral("Unconfirmed")});
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_details = new QPlainTextEdit(this);
    m_details->setObjectName(QStringLiteral("summaryText"));
    m_details->setReadOnly(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("closeButton"));
    // The Close button has the reject role, so its click arrives as rejected; here it ends the
    // dialog as accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    // Spare height is shared two to one between the table and the details.
    layout->addWidget(m_table, 2);
    layout->addWidget(m_details, 1);
    layout->addWidget(buttons);
    resize(640, 480);
}

void TransferSummary::showReports(const QString &heading, const QVector<ModuleReport> &reports,
                                  const ParameterList &list, bool cancelled)
{
    // With four reports, one of them holding a failed row, the heading reads "3 of 4 module(s)
    // hold every value."
    int good = 0;
    for (const ModuleReport &report : reports)
        good += report.allVerified() ? 1 : 0;
    QString text = heading + QStringLiteral("\n%1 of %2 module(s) hold every value.").arg(good).arg(reports.size());
    // Tested before the gateway, so at most one reason is added and a cancelled copy is not also
    // put down to a lost connection.
    if (cancelled) {
        text += QStringLiteral(" Cancelled: the modules after the one in progress were not written.");
    } else if (std::any_of(reports.cbegin(), reports.cend(), [](const ModuleReport &report) {
                   // The reason is looked at only for a module that was not reached. Other reasons
                   // add no sentence to the heading.
                   return !report.reached && report.notReached == ModuleReport::NotReached::NoConnection;
               })) {
        text += QStringLiteral(
            " The gateway stopped taking requests: the modules after the last one tried were not written.");
    }
    m_heading->setText(text);
    // Set before the loop because setItem needs the row to exist; it also drops surplus rows when
    // this copy has fewer modules than the last.
    m_table->setRowCount(int(reports.size()));
    for (int i = 0; i < reports.size(); ++i) {
        const ModuleReport &report = reports.at(i);
        const auto number = [](int n) { return QString::number(n); };
        // Both lists must hold exactly ColumnCount strings, since the loop below takes them by
        // index. A module that was not reached gets blanks, because zeros would read as counted
        // results.
        const QStringList cells = report.reached ? QStringList{moduleName(report.module),
                                                               number(report.countSent(RowOutcome::Sent::Acknowledged)),
                                                               number(report.count(RowOutcome::Verdict::Verified)),
                                                               number(report.count(RowOutcome::Verdict::Failed)),
                                                               number(report.count(RowOutcome::Verdict::NoAnswer)),
                                                               number(report.countSent(RowOutcome::Sent::Unconfirmed))}
                                                 : QStringList{moduleName(report.module),
                                                               QStringLiteral("not written"),
                                                               QString(),
                                                               QString(),
                                                               QString(),
                                                               QString()};
        for (int column = 0; column < ColumnCount; ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            // A single row that is not verified colours the module's whole line.
            if (!report.allVerified())
                item->setBackground(QColor(255, 150, 150));
            // The table owns the item from here on and deletes the one it replaces.
            m_table->setItem(i, column, item);
        }
    }
    m_table->resizeColumnsToContents();
    m_table->resizeRowsToContents();
    m_details->setPlainText(reportLines(reports, list).join(QLatin1Char('\n')));
}
