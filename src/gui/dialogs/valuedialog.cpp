#include "gui/dialogs/valuedialog.h"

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
    m_expectedTag = RequestTags::NoRequestTag;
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
    const int module = m_channel.selectedModule();
    // The caption names the module every request goes to, which follows
    // the live view's selector while the dialog is open.
    showModule(module);
    return m_channel.queueRequest(tag, quint8(module), pdu);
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
    // From now on the answers to this dialog's requests are the ones it takes.
    m_expectedTag = RequestTags::DialogTag;
    const RequestId id = queueRequest(RequestTags::DialogTag, pdu);
    if (id != 0) {
        m_awaited.append(id);
        // Answers that never came are not waited for without end.
        constexpr int kAwaitedLimit = 8;
        while (m_awaited.size() > kAwaitedLimit)
            m_awaited.removeFirst();
    }
    return id;
}

bool ValueDialog::claimAnswer(RequestId request)
{
    return request != 0 && m_awaited.removeOne(request);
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
    m_lastRead = queueDialogRequest(dialogReadPdu(boundRegister(), m_bound->dataKind));
}

void ValueDialog::writeInteger16(quint16 value)
{
    queueDialogRequest(writeInteger16Pdu(boundRegister(), value));
}

void ValueDialog::writeInteger32(qint32 value)
{
    queueDialogRequest(writeInteger32Pdu(boundRegister(), value));
}

void ValueDialog::writeFloat32(quint32 bits)
{
    queueDialogRequest(writeFloat32Pdu(boundRegister(), bits));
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
        if (const auto bits = value.bits) {
            switch (kind) {
            case DataKindCode::Integer16: writeInteger16(quint16(*bits & 0xFFFFu)); break;
            case DataKindCode::Integer32: writeInteger32(qint32(*bits)); break;
            case DataKindCode::Float32: writeFloat32(*bits); break;
            default: break;
            }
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
    showModule(m_channel.selectedModule());
    m_infoLabel->setText(description);
    fitToDescription();
    placeBesidePointer();
    m_setButton->setDefault(true);
    // Until a value is read there is nothing known to be worth writing.
    m_setButton->setEnabled(false);
    m_valueEdit->clear();
    showMessage(QString());
    // Answers to what was asked for another button are not this binding's.
    m_awaited.clear();
    m_lastRead = 0;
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
