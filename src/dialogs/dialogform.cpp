#include "dialogs/dialogform.h"

#include "link/modbusunit.h"
#include "views/fnbutton.h"
#include "views/velkfunc.h"
#include "views/viewcontrols.h"

#include <QCloseEvent>
#include <QCursor>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

namespace {

// Descriptions carry their line breaks as carriage returns, which a label
// would not break at.
QString shownText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

TDialogForm::TDialogForm(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint)
    , m_layout(
          dialogLayout(QSize(FormWidth, FormHeight), QSize(kButtonWidth, kButtonHeight), kEditHeight, kComboHeight))
{
    ExpectedTag = RequestTags::NoRequestTag;
    setModal(false);
    resize(FormWidth - FrameWidth, FormHeight - FrameHeight);

    SetButton = new QPushButton(QStringLiteral("Set"), this);
    SetButton->setGeometry(m_layout.setButton);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setGeometry(m_layout.cancelButton);
    ValueEdit = new QLineEdit(this);
    ValueEdit->setGeometry(m_layout.valueEdit);
    InfoLabel = new QLabel(QStringLiteral("lbInfo"), this);
    // Whatever the file says is shown literally, even if it looks like markup.
    InfoLabel->setTextFormat(Qt::PlainText);
    InfoLabel->move(m_layout.infoLabel);
    InfoLabel->setWordWrap(true);
    fitInfoLabel();

    // Typing goes to the value, and Enter there presses "Set".
    setTabOrder(ValueEdit, SetButton);
    setTabOrder(SetButton, CancelButton);

    connect(SetButton, &QPushButton::clicked, this, [this] { SetClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelClick(); });
}

TDialogForm::~TDialogForm() = default;

QSize TDialogForm::outerSize() const
{
    return QSize(width() + FrameWidth, height() + FrameHeight);
}

quint16 TDialogForm::boundRegister() const
{
    return BoundButton ? buttonRegister(BoundButton->RegisterWord) : 0;
}

void TDialogForm::queueRequest(quint8 tag, const QByteArray &pdu)
{
    if (!ModBus)
        return;
    const quint8 unit = quint8(Velkfunc ? Velkfunc->SelectedModule() : 0);
    ModBus->QueueRequest(tag, unit, pdu);
}

void TDialogForm::queueDialogRequest(const QByteArray &pdu)
{
    // From now on the answers to this dialog's requests are the ones it takes.
    ExpectedTag = RequestTags::DialogTag;
    queueRequest(RequestTags::DialogTag, pdu);
}

void TDialogForm::RequestValue()
{
    if (!BoundButton)
        return;
    queueDialogRequest(dialogReadPdu(boundRegister(), BoundButton->DataKind));
}

void TDialogForm::WriteInteger16(quint16 value)
{
    queueDialogRequest(writeInteger16Pdu(boundRegister(), value));
}

void TDialogForm::WriteInteger32(qint32 value)
{
    queueDialogRequest(writeInteger32Pdu(boundRegister(), value));
}

void TDialogForm::WriteFloat32(quint32 bits)
{
    queueDialogRequest(writeFloat32Pdu(boundRegister(), bits));
}

void TDialogForm::SetClick()
{
    if (BoundButton) {
        const quint8 kind = BoundButton->DataKind;
        // Text that does not convert is dropped without a word: the operator
        // sees the dialog close and nothing change.
        if (const auto bits = valueBitsFromText(kind, ValueEdit->text(), QLocale::system())) {
            switch (kind) {
            case DataKindCode::Integer16: WriteInteger16(quint16(*bits & 0xFFFFu)); break;
            case DataKindCode::Integer32: WriteInteger32(qint32(*bits)); break;
            case DataKindCode::Float32: WriteFloat32(*bits); break;
            default: break;
            }
        }
    }
    SetButton->setDefault(false);
    hide();
}

void TDialogForm::CancelClick()
{
    hide();
}

void TDialogForm::Setup(TfnButton *button)
{
    BoundButton = button;
    const QString title = button ? button->Title : QString();
    const QString description = button ? shownText(button->Description) : QString();
    setWindowTitle(title);
    setHint(this, description);
    move(dialogPosition(QCursor::pos(), outerSize().height()));
    SetButton->setDefault(true);
    ValueEdit->clear();
    InfoLabel->setText(description);
    fitInfoLabel();
}

void TDialogForm::fitInfoLabel()
{
    // The file wraps descriptions for the width the dialog was drawn for; a
    // wider font would run past the right edge, so the label may break lines
    // again within the margins it starts from.
    const int width = this->width() - 2 * m_layout.infoLabel.x();
    InfoLabel->resize(width, InfoLabel->heightForWidth(width));
}

void TDialogForm::closeEvent(QCloseEvent *event)
{
    if (OnClose)
        OnClose(this);
    // Closed from the frame the window only goes out of sight; a dialog's
    // own rejection (and its result) plays no part here.
    event->accept();
}

void TDialogForm::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // The window manager hides us along with a minimised main window; only
    // the program's own hiding counts.
    if (!event->spontaneous() && OnHide)
        OnHide(this);
}
