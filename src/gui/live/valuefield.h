#pragma once

#include <QLineEdit>
#include <QString>

// A read-only field whose text the poll answers rewrite twenty times a
// second.
class ValueField final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ValueField)
public:
    explicit ValueField(QWidget *owner);

    // Shows text. A text already shown is left as it is: not laid out again,
    // and a selection the operator made in it stays.
    void showText(const QString &text);
    // Greys the text, or gives it its colour back; tip says since when.
    void setStale(bool stale, const QString &tip = QString());
    bool isStale() const { return m_stale; }

private:
    bool m_stale = false;
};
