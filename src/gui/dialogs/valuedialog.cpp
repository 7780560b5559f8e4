#include "gui/dialogs/valuedialog.h"

#include "core/bus/modules.h"
#include "core/layout/viewlayout.h"
#include "gui/viewcontrols.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QScreen>

ValueDialog::ValueDialog(RequestChannel &channel, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint)
    , m_channel(channel)
    , m_layout(
          dialogLayout(QSize(FormWidth, FormHeight), QSize(kButtonWidth, kButtonHeight), kEditHeight, kComboHeight))
{
    setModal(false);
    resize(FormWidth - FrameWidth, FormHeight - FrameHeight);

    m_setButton = new QPushButton(QStringLiteral("Set"), this);
    m_setButton->setGeometry(m_layout.setButton);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setGeometry(m_layout.cancelButton);
    m_valueEdit = new QLineEdit(this);
    m_valueEdit->setGeometry(m_layout.valueEdit);
    m_infoLabel = new QLabel(QStringLiteral("lbInfo"), this);
    // Whatever the file says is shown literally, even if it looks like markup.
    m_infoLabel->setTextFormat(Qt::PlainText);
    // Between the edit and the buttons, where a refusal is read next to the
    // value it refers to.
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("lbMessage"));
    m_messageLabel->setTextFormat(Qt::PlainText);
    fitToDescription();
    QPalette warning = m_messageLabel->palette();
    warning.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
    m_messageLabel->setPalette(warning);
    m_valueEdit->setObjectName(QStringLiteral("edbxValue"));
    m_setButton->setObjectName(QStringLiteral("btnSet"));
    m_cancelButton->setObjectName(QStringLiteral("btnCancel"));
    // A new value typed makes an old refusal stale.
    connect(m_valueEdit, &QLineEdit::textEdited, this, [this] { showMessage(QString()); });

    // Typing goes to the value, and Enter there presses "Set".
    setTabOrder(m_valueEdit, m_setButton);
    setTabOrder(m_setButton, m_cancelButton);

    connect(m_setButton, &QPushButton::clicked, this, [this] { onSetClicked(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { onCancelClicked(); });
}

ValueDialog::~ValueDialog() = default;

QSize ValueDialog::outerSize() const
{
    return QSize(width() + FrameWidth, height() + FrameHeight);
}

quint16 ValueDialog::boundRegister() const
{
    return m_bound ? buttonRegister(m_bound->registerWord) : 0;
}

RequestId ValueDialog::queueRequest(quint8 tag, const QByteArray &pdu)
{
    return m_channel.queueRequest(tag, quint8(m_module), pdu);
}

void ValueDialog::followModule(int module)
{
    if (module == m_module)
        return;
    m_module = module;
    showModule(module);
    if (!m_bound || isHidden())
        return;
    // Whatever was asked of the module before is no longer this dialog's
    // to show; its value is read anew, and Set waits for it.
    forgetRequests();
    if (writes())
        forgetValue();
    showMessage(QString());
    requestValue();
}

void ValueDialog::forgetValue()
{
    m_valueEdit->clear();
    // A dialog that writes nothing only hides on Set, whatever it shows.
    m_setButton->setEnabled(m_bound && m_bound->dataKind == DataKindCode::Null);
}

void ValueDialog::setReading(bool reading)
{
    m_reading = reading;
    if (!writes())
        return;
    // A read that answers later must not replace what the technician typed:
    // while it is under way there is nothing to type into.
    m_valueEdit->setReadOnly(reading);
    m_valueEdit->setPlaceholderText(reading ? QStringLiteral("Reading ...") : QString());
}

void ValueDialog::forgetRequests()
{
    m_awaited.clear();
    m_lastRead = 0;
    setReading(false);
}

void ValueDialog::awaitOutcome(RequestId id)
{
    if (id == 0)
        return;
    m_awaited.append(id);
}

bool ValueDialog::takeOutcome(const RequestOutcome &outcome)
{
    if (outcome.id == 0 || !m_awaited.removeOne(outcome.id))
        return false;
    if (outcome.id != m_lastRead) {
        onOwnOutcome(outcome);
        return true;
    }
    m_lastRead = 0;
    setReading(false);
    switch (outcome.kind) {
    case RequestOutcome::Kind::Answered:
    case RequestOutcome::Kind::Exception:
        if (m_bound)
            showAnswer(dialogAnswer(outcome.answer, m_bound->dataKind, QLocale::system()));
        break;
    case RequestOutcome::Kind::NoAnswer:
    case RequestOutcome::Kind::Dropped:
    case RequestOutcome::Kind::Unconfirmed: showMessage(QStringLiteral("Not read: ") + outcome.text()); break;
    }
    return true;
}

void ValueDialog::onOwnOutcome(const RequestOutcome &outcome)
{
    // A write: its success needs no word, the dialog hid as it went out.
    if (outcome.kind != RequestOutcome::Kind::Answered)
        showMessage(QStringLiteral("Not written: ") + outcome.text());
}

void ValueDialog::showModule(int module)
{
    const QString title = m_bound ? m_bound->title : QString();
    const QString caption = title.isEmpty() ? moduleName(module) : title + QStringLiteral(" - ") + moduleName(module);
    if (windowTitle() != caption)
        setWindowTitle(caption);
}

void ValueDialog::showAnswer(const DialogAnswer &answer)
{
    switch (answer.kind) {
    case DialogAnswer::Kind::Nothing: return;
    case DialogAnswer::Kind::Value:
        m_valueEdit->setText(answer.text);
        showMessage(QString());
        // Only a value read from the device is worth writing back.
        m_setButton->setEnabled(true);
        return;
    case DialogAnswer::Kind::Exception:
    case DialogAnswer::Kind::Unshown: showMessage(answer.text); return;
    }
}

RequestId ValueDialog::queueDialogRequest(const QByteArray &pdu)
{
    const RequestId id = queueRequest(RequestTags::DialogTag, pdu);
    awaitOutcome(id);
    return id;
}

void ValueDialog::showMessage(const QString &text)
{
    m_messageLabel->setText(text);
    m_messageLabel->setToolTip(text);
}

void ValueDialog::requestValue()
{
    if (!m_bound)
        return;
    // A read still on its way is of no more interest: the new one's answer
    // is the one to show, and the old one's end is no write's.
    if (m_lastRead != 0)
        m_awaited.removeOne(m_lastRead);
    m_lastRead = queueDialogRequest(dialogReadPdu(boundRegister(), m_bound->dataKind));
    if (m_lastRead == 0) {
        showMessage(QStringLiteral("Not read: the send queue is full"));
        return;
    }
    setReading(true);
}

RequestId ValueDialog::writeInteger16(quint16 value)
{
    return queueDialogRequest(writeInteger16Pdu(boundRegister(), value));
}

RequestId ValueDialog::writeInteger32(qint32 value)
{
    return queueDialogRequest(writeInteger32Pdu(boundRegister(), value));
}

RequestId ValueDialog::writeFloat32(quint32 bits)
{
    return queueDialogRequest(writeFloat32Pdu(boundRegister(), bits));
}

void ValueDialog::onSetClicked()
{
    if (m_bound) {
        const quint8 kind = m_bound->dataKind;
        const DialogValue value = dialogValueFromText(kind, m_valueEdit->text(), QLocale::system());
        if (!value.problem.isEmpty()) {
            // Closing as if written would leave the operator believing it
            // was: the dialog stays, says why, and sends nothing.
            showMessage(value.problem);
            m_valueEdit->setFocus(Qt::OtherFocusReason);
            m_valueEdit->selectAll();
            return;
        }
        RequestId sent = 1; // a kind that writes nothing only hides
        if (const auto bits = value.bits) {
            switch (kind) {
            case DataKindCode::Integer16: sent = writeInteger16(quint16(*bits & 0xFFFFu)); break;
            case DataKindCode::Integer32: sent = writeInteger32(qint32(*bits)); break;
            case DataKindCode::Float32: sent = writeFloat32(*bits); break;
            default: break;
            }
        }
        if (sent == 0) {
            // Hiding as after a write would tell the operator it went out.
            showMessage(QStringLiteral("Not sent: the send queue is full; try again"));
            return;
        }
    }
    m_setButton->setDefault(false);
    hide();
}

void ValueDialog::onCancelClicked()
{
    hide();
}

void ValueDialog::bindTo(const ButtonDefinition &button, int number)
{
    m_bound = button;
    m_boundNumber = number;
    const QString description = withLineFeeds(button.description);
    setWindowTitle(button.title);
    setHint(this, description);
    m_module = m_channel.selectedModule();
    showModule(m_module);
    m_infoLabel->setText(description);
    fitToDescription();
    placeBesidePointer();
    m_setButton->setDefault(true);
    // Until a value is read there is nothing known to be worth writing.
    forgetValue();
    showMessage(QString());
    // Answers to what was asked for another button are not this binding's.
    forgetRequests();
}

void ValueDialog::placeBesidePointer()
{
    QPoint place = dialogPosition(QCursor::pos(), outerSize().height());
    // A dialog widened for its description may not fit right of the pointer;
    // it moves left rather than run off the screen.
    const QRect screenArea = availableScreenArea();
    if (screenArea.isValid() && place.x() + outerSize().width() > screenArea.right() + 1)
        place.setX(qMax(screenArea.left(), screenArea.right() + 1 - outerSize().width()));
    move(place);
}

void ValueDialog::fitToDescription()
{
    // The configuration has broken the description into lines already, after
    // a blank once a line is long enough and wherever the author wrote "\".
    // A label that wrapped those lines again for the width the dialog was
    // drawn for left a word alone on a line of its own. The label keeps the
    // lines, and the dialog grows to the longest of them and, below, to all
    // of them, but never beyond the screen's free area: a line too wide for
    // that is the one case where the label breaks lines again, at blanks, and
    // what still does not fit is cut off (the tool-tip has the whole text).
    const QSize drawn(FormWidth - FrameWidth, FormHeight - FrameHeight);
    const DialogLayout drawnLayout = dialogLayout(QSize(FormWidth, FormHeight), QSize(kButtonWidth, kButtonHeight),
                                                  kEditHeight, kComboHeight);
    const int margin = drawnLayout.infoLabel.x();
    const QRect screenArea = availableScreenArea();
    const int widest = qMax(drawn.width(), screenArea.width() - FrameWidth);
    const int tallest = qMax(drawn.height(), screenArea.height() - FrameHeight);

    m_infoLabel->setWordWrap(false);
    QSize text = m_infoLabel->sizeHint();
    int width = qMax(drawn.width(), text.width() + 2 * margin);
    if (width > widest) {
        width = widest;
        m_infoLabel->setWordWrap(true);
        text = QSize(width - 2 * margin, m_infoLabel->heightForWidth(width - 2 * margin));
    }
    // The text ends above the value edit, as in the drawn dialog; more lines
    // than it had room for push the edit and the buttons down.
    const int room = drawnLayout.valueEdit.top() - DescriptionGap - drawnLayout.infoLabel.y();
    const int height = qMin(tallest, drawn.height() + qMax(0, text.height() - room));

    resize(width, height);
    m_layout = dialogLayout(QSize(width + FrameWidth, height + FrameHeight), QSize(kButtonWidth, kButtonHeight),
                            kEditHeight, kComboHeight);
    m_infoLabel->setGeometry(QRect(m_layout.infoLabel, text));
    m_setButton->setGeometry(m_layout.setButton);
    m_cancelButton->setGeometry(m_layout.cancelButton);
    m_valueEdit->setGeometry(m_layout.valueEdit);
    m_messageLabel->setGeometry(m_layout.infoLabel.x(), m_layout.valueEdit.bottom() + 1,
                                width - 2 * m_layout.infoLabel.x(),
                                m_layout.setButton.top() - m_layout.valueEdit.bottom() - 2);
}

QRect ValueDialog::availableScreenArea() const
{
    // The dialog opens beside the pointer, so on the pointer's screen.
    const QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = this->screen();
    return screen ? screen->availableGeometry() : QRect();
}

void ValueDialog::closeEvent(QCloseEvent *event)
{
    Q_EMIT closedFromFrame(this);
    // Closed from the frame the window only goes out of sight; a dialog's
    // own rejection (and its result) plays no part here.
    event->accept();
}

void ValueDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // The window manager hides us along with a minimised main window; only
    // the program's own hiding counts.
    if (!event->spontaneous())
        Q_EMIT hiddenByProgram();
}
