#pragma once

#include "core/trend/trendlogic.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QtGlobal>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTimer;
class QWidget;
class ValueRow;
class ValueField;

// The live view of the selected module: gross, net and qualifier of every
// poll answer, the gross and net extremes, and a count of answers shown.
class LiveView final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveView)
public:
    explicit LiveView(QObject *owner = nullptr);
    ~LiveView() override;

    // Puts the view on sheet; the controls are made on the first call only.
    void buildSheet(QWidget *sheet);
    void arrangeControls();
    // An answer to a poll of module; -1 for the one selected. An answer for
    // another module than the selector names now is not shown: it was asked
    // before the selector moved.
    void showLiveData(const QByteArray &frame, int module = -1);
    void onClearClicked();

    // The module the selector names, 0 to 63; 0 until the view is built.
    int selectedModule() const;
    // Whether polls may be sent; false until the view is built.
    bool scanEnabled() const;

    void setLeft(int left);
    void setTop(int top);
    void setWidth(int width);
    void setHeight(int height);
    int height() const;

    // Made here without a parent; it belongs to the sheet once BuildSheet has
    // placed it, and to this object until then.
    QPointer<QWidget> panel() const { return m_panel; }
    QPointer<ValueRow> grossRow() const { return m_grossRow; }
    QPointer<ValueRow> netRow() const { return m_netRow; }
    QPointer<ValueRow> qualifierRow() const { return m_qualifierRow; }
    QPointer<QComboBox> moduleSelector() const { return m_moduleSelector; }
    QPointer<QCheckBox> scanCheck() const { return m_scanCheck; }
    QPointer<ValueField> counterEdit() const { return m_counterEdit; }
    QPointer<QPushButton> clearButton() const { return m_clearButton; }

    // Answers shown since start or the last Clear.
    qint64 responseCount() const { return m_responseCount; }

    // Marks the shown values stale once no answer came for a second.
    void checkStale();
    // The module changed: what the fields show was another module's.
    void onModuleChanged();

private:
    QPointer<QWidget> m_panel;
    QPointer<ValueRow> m_grossRow;
    QPointer<ValueRow> m_netRow;
    QPointer<ValueRow> m_qualifierRow;
    QPointer<QComboBox> m_moduleSelector;
    QPointer<QCheckBox> m_scanCheck;
    QPointer<ValueField> m_counterEdit;
    QPointer<QPushButton> m_clearButton;
    qint64 m_responseCount = 0;

    void setStale(bool stale);

    QTimer *m_staleCheck = nullptr;
    QElapsedTimer m_sinceAnswer;
    bool m_showsValues = false;

Q_SIGNALS:
    // Every answer decoded, with or without weights, for whoever follows
    // the weights over time; the view itself needs nobody to listen.
    void sampleDecoded(const TrendSample &sample);
};
