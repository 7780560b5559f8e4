#pragma once

#include "core/params/parameterlist.h"
#include "core/params/transferreport.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QTableWidget;

// The end of a copy: per module written / verified / failed / no answer /
// unconfirmed, and every row that is not verified, in words.
class TransferSummary final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransferSummary)
public:
    enum Column {
        ModuleColumn,
        WrittenColumn,
        VerifiedColumn,
        FailedColumn,
        NoAnswerColumn,
        UnconfirmedColumn,
        ColumnCount
    };

    explicit TransferSummary(QWidget *parent = nullptr);

    void showReports(const QString &heading, const QVector<ModuleReport> &reports, const ParameterList &list,
                     bool cancelled);

    QLabel *heading() const { return m_heading; }
    QTableWidget *table() const { return m_table; }
    QPlainTextEdit *details() const { return m_details; }

private:
    QLabel *m_heading = nullptr;
    QTableWidget *m_table = nullptr;
    QPlainTextEdit *m_details = nullptr;
};
