#include "core/bus/moduleselection.h"
#include "core/link/gatewaylink.h"
#include "core/platform/pause.h"
#include "gui/dialogs/dialogmanager.h"
#include "gui/dialogs/valuedialog.h"
#include "gui/dialogs/valuedialogs.h"
#include "gui/live/functionbutton.h"
#include "gui/live/livepage.h"
#include "gui/live/liveview.h"
#include "gui/platform/messagebox.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>
#include <QtTest>

#include <memory>

namespace {

constexpr int kWait = 10000;
constexpr int kModule = 3;

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A queued frame as "tag unit pdu", which reads well when two lists differ.
QString describe(const QByteArray &frame)
{
    return QStringLiteral("%1 %2 %3")
        .arg(quint8(frame.at(1)))
        .arg(quint8(frame.at(6)))
        .arg(QString::fromLatin1(frame.mid(7).toHex(' ').toUpper()));
}

QString request(int tag, const char *pdu)
{
    return QStringLiteral("%1 %2 %3").arg(tag).arg(kModule).arg(QString::fromLatin1(hex(pdu).toHex(' ').toUpper()));
}

// An answer from module 3 with the given tag.
QByteArray answer(int tag, const char *pdu)
{
    const QByteArray body = hex(pdu);
    QByteArray frame;
    frame.append(char(0x2A));
    frame.append(char(tag));
    frame.append(QByteArray(2, 0));
    frame.append(char(0));
    frame.append(char(body.size() + 1));
    frame.append(char(kModule));
    return frame + body;
}

QString separator()
{
    return QLocale::system().decimalPoint();
}

// Time passing for a live dialog: three periods of a clock of its pace,
// started now.
bool letThreeRefreshPeriodsPass()
{
    QTimer pace;
    int ticks = 0;
    QObject::connect(&pace, &QTimer::timeout, [&ticks] { ++ticks; });
    pace.start(330);
    return QTest::qWaitFor([&ticks] { return ticks >= 3; }, kWait);
}
} // namespace

// The page, the link and the manager as the program has them, with the buttons
// in a main window; the link never connects, so whatever the buttons and
// dialogs send stays in its queue to be read back.
// The core's way to the link, without its clocks: what the dialogs send
// stays in the link's queue.
class LinkChannel final : public RequestChannel
{
public:
    explicit LinkChannel(GatewayLink &link)
        : m_link(link)
    {
    }
    RequestId queueRequest(quint8 tag, quint8 unit, const QByteArray &pdu) override
    {
        return m_link.queueRequest(tag, unit, pdu);
    }
    int selectedModule() const override { return selection.module(); }
    bool isPending(RequestId request) const override { return m_link.isPending(request); }

    ModuleSelection selection;

private:
    GatewayLink &m_link;
};

class DialogFixture
{
public:
    DialogFixture()
    {
        qputenv("KORVANE_REGISTRY_DIR", m_dir.path().toLocal8Bit());
        page = std::make_unique<LivePage>(nullptr);
        link = std::make_unique<GatewayLink>();
        channel = std::make_unique<LinkChannel>(*link);
        window = std::make_unique<QMainWindow>();
        dialogs = std::make_unique<DialogManager>(*channel, window.get());
        QObject::connect(page.get(), &LivePage::buttonClicked, dialogs.get(), &DialogManager::openDialogFor);
        QObject::connect(link.get(), &GatewayLink::requestFinished, dialogs.get(), &DialogManager::dispatchOutcome);
        auto *sheet = new QWidget;
        window->setCentralWidget(sheet);
        window->resize(609, 557);
        page->buildSheet(sheet);
        page->arrangeControls();
        // The selector's choice reaches the dialogs as the window hands it on.
        QObject::connect(page->liveView()->moduleSelector(), &QComboBox::currentIndexChanged, &channel->selection,
                         &ModuleSelection::select);
        QObject::connect(&channel->selection, &ModuleSelection::changed, dialogs.get(), &DialogManager::followModule);
        page->liveView()->moduleSelector()->setCurrentIndex(kModule);
        window->show();
        setPauseHandler([this](int ms) {
            pauses.append(ms);
            queuedAtPause.append(int(link->sendQueue().size()));
        });
        setMessageBoxHandler([this](const MessageBoxRequest &r) { boxes.append(r); });
    }

    ~DialogFixture()
    {
        dialogs.reset();
        window.reset();
        channel.reset();
        link.reset();
        page.reset();
        setPauseHandler(nullptr);
        setMessageBoxHandler(nullptr);
    }

    FunctionButton *define(int number, quint8 dialogKind, quint8 dataKind, qint32 registerWord,
                           const QString &caption = QStringLiteral("Btn"))
    {
        FunctionButton *button = page->buttons()[std::size_t(number)];
        ButtonDefinition definition;
        definition.inUse = true;
        definition.caption = caption;
        definition.title = caption + QStringLiteral(" title");
        definition.description = caption + QStringLiteral(" first line\rsecond line");
        definition.registerWord = registerWord;
        definition.dialogKind = dialogKind;
        definition.dataKind = dataKind;
        button->setDefinition(definition);
        button->setEnabled(true);
        return button;
    }

    // Frames queued since the last call.
    QStringList takeSent()
    {
        QStringList out;
        const QList<QByteArray> &queue = link->sendQueue();
        for (int i = m_seen; i < queue.size(); ++i)
            out.append(describe(queue.at(i)));
        m_seen = int(queue.size());
        return out;
    }

    ValueDialog *slot(quint8 kind) const { return dialogs->dialogSlots()[kind]; }

    // The device answers the dialog's read, as it would before the operator
    // types: only then is "Set" usable. The edit is emptied for typing.
    void answerRead(ValueDialog *dialog)
    {
        dialogs->dispatchResponse(answer(19, "04 04 00 00 00 05"), dialog->awaitedRequests().last());
        dialog->valueEdit()->clear();
    }

    // The device echoes the point the banked dialog selected: only then
    // does its read go out.
    void echoSelector(ValueDialog *dialog)
    {
        dialogs->dispatchResponse(answer(18, "06 20 67 00 00"), dialog->awaitedRequests().last());
    }

    // The queue emptied as a restart empties it: what waited is gone, and
    // no longer counts as on its way.
    void emptyQueue()
    {
        link->restart();
        m_seen = 0;
    }

    // A dialog's click as the application hands it on.
    void open(FunctionButton *button) { dialogs->openDialogFor(button->number(), button->definition()); }

    std::unique_ptr<LivePage> page;
    std::unique_ptr<GatewayLink> link;
    std::unique_ptr<LinkChannel> channel;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<DialogManager> dialogs;
    QList<int> pauses;
    QList<int> queuedAtPause;
    QList<MessageBoxRequest> boxes;

private:
    QTemporaryDir m_dir;
    int m_seen = 0;
};

class TestDialogManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clickOpensOnce();
    void directWrites_data();
    void directWrites();
    void openingReads_data();
    void openingReads();
    void selectorWrittenBeforeEveryRead();
    void dialogFollowsTheSelector_data();
    void dialogFollowsTheSelector();
    void bankedDialogShowsNoPointItCouldNotSelect_data();
    void bankedDialogShowsNoPointItCouldNotSelect();
    void readOutcomeIsSaidInTheDialog_data();
    void readOutcomeIsSaidInTheDialog();
    void refusedSetKeepsTheDialogOpen();
    void nullKindSetOnlyHides();
    void olderReadEndsUnheard();
    void setWrites_data();
    void setWrites();
    void cancelHidesAndSendsNothing();
    void oneDialogPerKind();
    void closeBoxForgetsTheDialog();
    void liveRefreshFollowsItsTimer();
    void liveRefreshEndsWithTheDialog();
    void liveRefreshPausesWhileUnseen();
    void dispatch_data();
    void dispatch();
    void answerReachesOnlyTheDialogThatAsked();
    void refusedValueKeepsTheDialogOpen_data();
    void refusedValueKeepsTheDialogOpen();
    void unknownKindWarns_data();
    void unknownKindWarns();
    void geometry();
    void userLocale();
};

void TestDialogManager::clickOpensOnce()
{
    DialogFixture f;
    FunctionButton *direct = f.define(0, DialogKindCode::Direct, DataKindCode::Integer16, 0x00010100);
    FunctionButton *dialog = f.define(10, DialogKindCode::Dialog1, DataKindCode::Integer16, 0x0200);
    FunctionButton *unfinished = f.page->buttons()[11];
    ButtonDefinition definition;
    definition.inUse = true;
    definition.dialogKind = DialogKindCode::Direct;
    unfinished->setDefinition(definition);

    QTest::mouseClick(direct, Qt::LeftButton);
    QCOMPARE(f.takeSent(), QStringList{request(153, "06 01 00 00 01")});
    QTest::mouseClick(dialog, Qt::LeftButton);
    QCOMPARE(f.takeSent(), QStringList{request(19, "04 02 00 00 01")});
    QVERIFY(f.slot(DialogKindCode::Dialog1)->isVisible());

    // A button in use but left disabled by its line cannot be clicked.
    QTest::mouseClick(unfinished, Qt::LeftButton);
    QCOMPARE(f.takeSent(), QStringList());
}

void TestDialogManager::directWrites_data()
{
    QTest::addColumn<qint32>("registerWord");
    QTest::addColumn<int>("dataKind");
    QTest::addColumn<QString>("sent");
    QTest::newRow("INTEGER16") << qint32(0x00010100) << int(DataKindCode::Integer16) << request(153, "06 01 00 00 01");
    QTest::newRow("INTEGER32") << qint32(0x00010100) << int(DataKindCode::Integer32)
                               << request(153, "10 01 00 00 02 04 00 00 00 01");
    QTest::newRow("FLOAT32") << qint32(0x00010100) << int(DataKindCode::Float32)
                             << request(153, "10 01 00 00 02 04 00 00 00 01");
    QTest::newRow("NULL") << qint32(0x00020300) << int(DataKindCode::Null) << request(153, "06 03 00 00 02");
}

void TestDialogManager::directWrites()
{
    QFETCH(qint32, registerWord);
    QFETCH(int, dataKind);
    QFETCH(QString, sent);
    DialogFixture f;
    FunctionButton *button = f.define(0, DialogKindCode::Direct, quint8(dataKind), registerWord);
    f.open(button);
    QCOMPARE(f.takeSent(), QStringList{sent});
    for (const auto &slot : f.dialogs->dialogSlots())
        QVERIFY(slot.isNull());
    QVERIFY(f.boxes.isEmpty());
}

void TestDialogManager::openingReads_data()
{
    QTest::addColumn<int>("dialogKind");
    QTest::addColumn<int>("dataKind");
    QTest::addColumn<qint32>("registerWord");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("DIALOG_1 INTEGER16, high word ignored")
        << int(DialogKindCode::Dialog1) << int(DataKindCode::Integer16) << qint32(0x00050010)
        << QStringList{request(19, "04 00 10 00 01")};
    QTest::newRow("DIALOG_1 FLOAT32") << int(DialogKindCode::Dialog1) << int(DataKindCode::Float32)
                                      << qint32(0x00050010) << QStringList{request(19, "04 00 10 00 02")};
    QTest::newRow("DIALOG_1 NULL") << int(DialogKindCode::Dialog1) << int(DataKindCode::Null) << qint32(0x0280)
                                   << QStringList{request(19, "04 02 80 00 01")};
    QTest::newRow("LOSSCONTROL INTEGER32") << int(DialogKindCode::LossControl) << int(DataKindCode::Integer32)
                                           << qint32(0x0270) << QStringList{request(19, "04 02 70 00 02")};
    QTest::newRow("DIALOG_3 INTEGER16") << int(DialogKindCode::Dialog3) << int(DataKindCode::Integer16)
                                        << qint32(0x0260) << QStringList{request(19, "04 02 60 00 01")};
    // The read follows once the device has echoed the selector.
    QTest::newRow("DIALOG_2 selector first") << int(DialogKindCode::Dialog2) << int(DataKindCode::Integer32)
                                             << qint32(0x0230) << QStringList{request(18, "06 20 67 00 00")};
}

void TestDialogManager::openingReads()
{
    QFETCH(int, dialogKind);
    QFETCH(int, dataKind);
    QFETCH(qint32, registerWord);
    QFETCH(QStringList, sent);
    DialogFixture f;
    FunctionButton *button = f.define(20, quint8(dialogKind), quint8(dataKind), registerWord, QStringLiteral("Temp"));
    f.open(button);

    QCOMPARE(f.takeSent(), sent);
    ValueDialog *dialog = f.slot(quint8(dialogKind));
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->boundNumber(), button->number());
    // The caption names the module the dialog reads and writes.
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Temp title - Velk3"));
    QCOMPARE(dialog->infoLabel()->text(), QStringLiteral("Temp first line\nsecond line"));
    QCOMPARE(dialog->toolTip(), QStringLiteral("Temp first line\nsecond line"));
    QCOMPARE(dialog->valueEdit()->text(), QString());
    QVERIFY(dialog->setButton()->isDefault());
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isActiveWindow(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), dialog->valueEdit(), kWait);
    // Only the chosen kind got a dialog.
    for (int kind = 0; kind < DialogKindCode::SlotCount; ++kind)
        QCOMPARE(f.slot(quint8(kind)) != nullptr, kind == dialogKind);
}

void TestDialogManager::selectorWrittenBeforeEveryRead()
{
    DialogFixture f;
    FunctionButton *button = f.define(13, DialogKindCode::Dialog2, DataKindCode::Integer32, 0x0230);
    f.open(button);
    auto *dialog = qobject_cast<BankedValueDialog *>(f.slot(DialogKindCode::Dialog2));
    QVERIFY(dialog);
    QCOMPARE(dialog->selectorCombo()->count(), 4);
    QCOMPARE(dialog->selectorCombo()->itemText(3), QStringLiteral("4"));
    QCOMPARE(dialog->selectorCombo()->currentIndex(), 0);
    // The read waits until the device has echoed the point picked, and the
    // pause falls between the echo and the read.
    QCOMPARE(f.takeSent(), QStringList{request(18, "06 20 67 00 00")});
    QVERIFY(f.pauses.isEmpty());
    f.echoSelector(dialog);
    QCOMPARE(f.pauses, QList<int>{50});
    QCOMPARE(f.takeSent(), QStringList{request(19, "04 02 30 00 02")});

    // Picking by the program is no pick of the operator's.
    dialog->selectorCombo()->setCurrentIndex(1);
    QCOMPARE(f.takeSent(), QStringList());

    dialog->selectorCombo()->setCurrentIndex(2);
    Q_EMIT dialog->selectorCombo()->activated(2);
    QCOMPARE(f.takeSent(), QStringList{request(18, "06 20 67 00 02")});
    f.echoSelector(dialog);
    QCOMPARE(f.takeSent(), QStringList{request(19, "04 02 30 00 02")});
    QCOMPARE(f.pauses, (QList<int>{50, 50}));

    // Opening again starts from item "1".
    f.open(button);
    QCOMPARE(dialog->selectorCombo()->currentIndex(), 0);
    QCOMPARE(f.takeSent(), QStringList{request(18, "06 20 67 00 00")});
}

void TestDialogManager::dialogFollowsTheSelector_data()
{
    // "Address" reads 512 on Velk3; the technician picks Velk6. What goes
    // out for Velk6 at once, before anything can be written.
    QTest::addColumn<int>("dialogKind");
    QTest::addColumn<QString>("firstRequest");
    QTest::newRow("plain") << int(DialogKindCode::Dialog1) << QStringLiteral("19 6 04 02 00 00 01");
    QTest::newRow("banked") << int(DialogKindCode::Dialog2) << QStringLiteral("18 6 06 20 67 00 00");
    QTest::newRow("loss control") << int(DialogKindCode::LossControl) << QStringLiteral("19 6 04 02 00 00 01");
}

void TestDialogManager::dialogFollowsTheSelector()
{
    QFETCH(int, dialogKind);
    QFETCH(QString, firstRequest);
    const bool banked = dialogKind == DialogKindCode::Dialog2;
    DialogFixture f;
    FunctionButton *button = f.define(5, quint8(dialogKind), DataKindCode::Integer16, 0x0200,
                                      QStringLiteral("Address"));
    f.open(button);
    ValueDialog *dialog = f.slot(quint8(dialogKind));
    QVERIFY(dialog);
    if (banked)
        f.echoSelector(dialog);
    const RequestId velk3Read = dialog->awaitedRequests().last();
    f.dialogs->dispatchResponse(answer(19, "04 02 02 00"), velk3Read);
    QCOMPARE(dialog->valueEdit()->text(), QStringLiteral("512"));
    QVERIFY(dialog->setButton()->isEnabled());
    f.takeSent();

    f.page->liveView()->moduleSelector()->setCurrentIndex(6);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Address title - Velk6"));
    QCOMPARE(dialog->valueEdit()->text(), QString());
    QVERIFY(!dialog->setButton()->isEnabled());
    QCOMPARE(f.takeSent(), QStringList{firstRequest});
    // Set without typing writes nothing: Velk3's 512 is gone, and an
    // answer of Velk3's that comes late does not bring it back.
    dialog->setButton()->click();
    f.dialogs->dispatchResponse(answer(19, "04 02 02 00"), velk3Read);
    QCOMPARE(dialog->valueEdit()->text(), QString());
    QCOMPARE(f.takeSent(), QStringList());
    QVERIFY(dialog->isVisible());

    if (banked) {
        f.echoSelector(dialog);
        QCOMPARE(f.takeSent(), QStringList{QStringLiteral("19 6 04 02 00 00 01")});
    }
    f.dialogs->dispatchResponse(answer(19, "04 02 00 07"), dialog->awaitedRequests().last());
    QCOMPARE(dialog->valueEdit()->text(), QStringLiteral("7"));
    dialog->setButton()->click();
    QCOMPARE(f.takeSent(), QStringList{QStringLiteral("19 6 06 02 00 00 07")});
}

void TestDialogManager::bankedDialogShowsNoPointItCouldNotSelect_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("said");
    QTest::newRow("busy") << true << QStringLiteral("Point 3 could not be selected: server device busy (exception 6)");
    QTest::newRow("dropped") << false << QStringLiteral("Point 3 could not be selected: dropped: the link restarted");
}

void TestDialogManager::bankedDialogShowsNoPointItCouldNotSelect()
{
    QFETCH(bool, refused);
    QFETCH(QString, said);
    DialogFixture f;
    FunctionButton *button = f.define(13, DialogKindCode::Dialog2, DataKindCode::Integer32, 0x0230);
    f.open(button);
    auto *dialog = qobject_cast<BankedValueDialog *>(f.slot(DialogKindCode::Dialog2));
    QVERIFY(dialog);
    f.echoSelector(dialog);
    f.dialogs->dispatchResponse(answer(19, "04 04 00 01 E2 40"), dialog->awaitedRequests().last());
    QCOMPARE(dialog->valueEdit()->text(), QStringLiteral("123456"));
    f.takeSent();

    // Point 3 picked: point 1's value goes at once, whatever comes next.
    dialog->selectorCombo()->setCurrentIndex(2);
    Q_EMIT dialog->selectorCombo()->activated(2);
    QCOMPARE(dialog->valueEdit()->text(), QString());
    QVERIFY(!dialog->setButton()->isEnabled());
    QCOMPARE(f.takeSent(), QStringList{request(18, "06 20 67 00 02")});
    if (refused)
        f.dialogs->dispatchResponse(answer(18, "86 06"), dialog->awaitedRequests().last());
    else
        f.emptyQueue();
    QCOMPARE(dialog->messageLabel()->text(), said);
    QCOMPARE(dialog->valueEdit()->text(), QString());
    QVERIFY(!dialog->setButton()->isEnabled());
    // No read of whatever point the device still has selected.
    QVERIFY(!f.takeSent().contains(request(19, "04 02 30 00 02")));

    // Picking again tries again.
    Q_EMIT dialog->selectorCombo()->activated(2);
    QCOMPARE(f.takeSent(), QStringList{request(18, "06 20 67 00 02")});
}

void TestDialogManager::readOutcomeIsSaidInTheDialog_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("settable");
    QTest::newRow("answered") << "answered" << QStringLiteral("5") << QString() << true;
    QTest::newRow("refused") << "refused" << QString() << QStringLiteral("illegal data address (exception 2)") << false;
    QTest::newRow("dropped") << "dropped" << QString() << QStringLiteral("Not read: dropped: the link restarted")
                             << false;
}

void TestDialogManager::readOutcomeIsSaidInTheDialog()
{
    QFETCH(QString, outcome);
    QFETCH(QString, value);
    QFETCH(QString, said);
    QFETCH(bool, settable);
    DialogFixture f;
    FunctionButton *button = f.define(4, DialogKindCode::Dialog1, DataKindCode::Integer16, 0x0200);
    f.open(button);
    ValueDialog *dialog = f.slot(DialogKindCode::Dialog1);
    // While the read is on its way there is nothing to type into: a value
    // typed now would be replaced when the answer comes.
    QVERIFY(dialog->reading());
    QVERIFY(dialog->valueEdit()->isReadOnly());
    QCOMPARE(dialog->valueEdit()->placeholderText(), QStringLiteral("Reading ..."));

    if (outcome == QStringLiteral("answered"))
        f.dialogs->dispatchResponse(answer(19, "04 02 00 05"), dialog->awaitedRequests().last());
    else if (outcome == QStringLiteral("refused"))
        f.dialogs->dispatchResponse(answer(19, "84 02"), dialog->awaitedRequests().last());
    else
        f.emptyQueue();
    QVERIFY(!dialog->reading());
    QVERIFY(!dialog->valueEdit()->isReadOnly());
    QCOMPARE(dialog->valueEdit()->text(), value);
    QVERIFY2(dialog->messageLabel()->text().contains(said), qPrintable(dialog->messageLabel()->text()));
    QCOMPARE(dialog->setButton()->isEnabled(), settable);
}

void TestDialogManager::refusedSetKeepsTheDialogOpen()
{
    DialogFixture f;
    FunctionButton *button = f.define(4, DialogKindCode::Dialog1, DataKindCode::Integer16, 0x0200);
    f.open(button);
    ValueDialog *dialog = f.slot(DialogKindCode::Dialog1);
    f.answerRead(dialog);
    while (f.link->queuedCount() < GatewayLink::MaxQueuedFrames)
        QVERIFY(f.link->queueRequest(153, 1, hex("06 00 01 00 01")) != 0);
    f.takeSent();
    QTest::keyClicks(dialog->valueEdit(), QStringLiteral("9"));
    dialog->setButton()->click();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->messageLabel()->text(), QStringLiteral("Not sent: the send queue is full; try again"));
    QCOMPARE(dialog->valueEdit()->text(), QStringLiteral("9"));
}

void TestDialogManager::nullKindSetOnlyHides()
{
    DialogFixture f;
    FunctionButton *button = f.define(4, DialogKindCode::Dialog1, DataKindCode::Null, 0x0200);
    f.open(button);
    ValueDialog *dialog = f.slot(DialogKindCode::Dialog1);
    f.takeSent();
    // Nothing to write, so nothing to wait for: Set hides, whatever the read did.
    f.emptyQueue();
    QVERIFY(dialog->setButton()->isEnabled());
    dialog->setButton()->click();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(f.takeSent(), QStringList());
}

void TestDialogManager::olderReadEndsUnheard()
{
    // The live value is read again while an earlier read is still out; that
    // one ending without an answer is neither shown nor taken for a write.
    DialogFixture f;
    f.open(f.define(20, DialogKindCode::Dialog3, DataKindCode::Integer32, 0x0250));
    ValueDialog *dialog = f.slot(DialogKindCode::Dialog3);
    const RequestId older = dialog->awaitedRequests().last();
    dialog->requestValue();
    const RequestId newer = dialog->awaitedRequests().last();
    QVERIFY(newer != older);
    RequestOutcome lost;
    lost.id = older;
    lost.kind = RequestOutcome::Kind::NoAnswer;
    f.dialogs->dispatchOutcome(lost);
    QCOMPARE(dialog->messageLabel()->text(), QString());
    f.dialogs->dispatchResponse(answer(19, "04 04 00 00 00 2A"), newer);
    QCOMPARE(dialog->valueEdit()->text(), QStringLiteral("42"));
}

void TestDialogManager::setWrites_data()
{
    QTest::addColumn<int>("dataKind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QStringList>("sent");

    const int i16 = DataKindCode::Integer16;
    const int i32 = DataKindCode::Integer32;
    const int f32 = DataKindCode::Float32;
    const QString sep = separator();
    QTest::newRow("i16 -2 by Set") << i16 << "-2" << false << QStringList{request(19, "06 12 34 FF FE")};
    QTest::newRow("i16 -2 by Enter") << i16 << "-2" << true << QStringList{request(19, "06 12 34 FF FE")};
    QTest::newRow("i16 $10") << i16 << "$10" << true << QStringList{request(19, "06 12 34 00 10")};
    QTest::newRow("i16 70000, beyond 16 bits") << i16 << "70000" << false << QStringList();
    QTest::newRow("i16 65535") << i16 << "65535" << false << QStringList{request(19, "06 12 34 FF FF")};
    QTest::newRow("i16 minus before $") << i16 << "-$10" << false << QStringList();
    QTest::newRow("i16 letters") << i16 << "abc" << true << QStringList();
    QTest::newRow("i16 empty") << i16 << "" << false << QStringList();
    QTest::newRow("i32 100000") << i32 << "100000" << true << QStringList{request(19, "10 12 34 00 02 04 00 01 86 A0")};
    QTest::newRow("i32 out of range") << i32 << "2147483648" << false << QStringList();
    QTest::newRow("f32 1.5 in the user's separator") << f32 << QStringLiteral("1") + sep + QStringLiteral("5") << true
                                                     << QStringList{request(19, "10 12 34 00 02 04 3F C0 00 00")};
    QTest::newRow("f32 1E39") << f32 << "1E39" << false << QStringList();
    QTest::newRow("f32 1E-50") << f32 << "1E-50" << false << QStringList{request(19, "10 12 34 00 02 04 00 00 00 00")};
    QTest::newRow("NULL") << int(DataKindCode::Null) << "5" << false << QStringList();
}

void TestDialogManager::setWrites()
{
    QFETCH(int, dataKind);
    QFETCH(QString, text);
    QFETCH(bool, byEnter);
    QFETCH(QStringList, sent);
    DialogFixture f;
    FunctionButton *button = f.define(10, DialogKindCode::Dialog1, quint8(dataKind), 0x00771234);
    f.open(button);
    f.takeSent();
    ValueDialog *dialog = f.slot(DialogKindCode::Dialog1);
    f.answerRead(dialog);
    QTest::keyClicks(dialog->valueEdit(), text);
    QCOMPARE(dialog->valueEdit()->text(), text);
    if (byEnter)
        QTest::keyClick(dialog->valueEdit(), Qt::Key_Return);
    else
        QTest::mouseClick(dialog->setButton(), Qt::LeftButton);

    QCOMPARE(f.takeSent(), sent);
    QVERIFY(f.boxes.isEmpty());
    QCOMPARE(f.slot(DialogKindCode::Dialog1), dialog);
    if (sent.isEmpty() && dataKind != DataKindCode::Null) {
        // Refused: it stays in sight, says why, and Enter still means "Set".
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->messageLabel()->text().isEmpty());
        QVERIFY(dialog->setButton()->isDefault());
    } else {
        // Written, or nothing to write (NULL): the dialog goes out of sight.
        QVERIFY(!dialog->isVisible());
        QVERIFY(!dialog->setButton()->isDefault());
    }
}

void TestDialogManager::cancelHidesAndSendsNothing()
{
    DialogFixture f;
    FunctionButton *button = f.define(10, DialogKindCode::Dialog1, DataKindCode::Integer16, 0x0200);
    f.open(button);
    f.takeSent();
    ValueDialog *dialog = f.slot(DialogKindCode::Dialog1);
    dialog->valueEdit()->setText(QStringLiteral("77"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(f.takeSent(), QStringList());
    QCOMPARE(f.slot(DialogKindCode::Dialog1), dialog);

    // Shown again by the next click, edit cleared, read again.
    f.open(button);
    QCOMPARE(f.slot(DialogKindCode::Dialog1), dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->valueEdit()->text(), QString());
    QCOMPARE(f.takeSent(), QStringList{request(19, "04 02 00 00 01")});
}

void TestDialogManager::oneDialogPerKind()
{
    DialogFixture f;
    FunctionButton *first = f.define(10, DialogKindCode::Dialog1, DataKindCode::Integer16, 0x0200, QStringLiteral("A"));
    FunctionButton *second = f.define(11, DialogKindCode::Dialog1, DataKindCode::Integer32, 0x0210,
                                      QStringLiteral("B"));
    FunctionButton *loss = f.define(22, DialogKindCode::LossControl, DataKindCode::Float32, 0x0270,
                                    QStringLiteral("L"));

    QCursor::setPos(300, 400);
    f.open(first);
    ValueDialog *dialog = f.slot(DialogKindCode::Dialog1);
    QVERIFY(qobject_cast<PlainValueDialog *>(dialog));
    dialog->valueEdit()->setText(QStringLiteral("512"));

    // The second button of the kind takes over the shown window.
    QCursor::setPos(500, 450);
    f.open(second);
    QCOMPARE(f.slot(DialogKindCode::Dialog1), dialog);
    QCOMPARE(dialog->boundNumber(), second->number());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("B title - Velk3"));
    QCOMPARE(dialog->valueEdit()->text(), QString());
    QCOMPARE(dialog->pos(), QPoint(520, 450 - 185 - 16));
    QCOMPARE(f.takeSent(), (QStringList{request(19, "04 02 00 00 01"), request(19, "04 02 10 00 02")}));
    QCOMPARE(QApplication::topLevelWidgets().count(qobject_cast<QWidget *>(dialog)), 1);

    // Another kind: a window of its own, both shown together.
    f.open(loss);
    ValueDialog *lossDialog = f.slot(DialogKindCode::LossControl);
    QVERIFY(qobject_cast<LossControlDialog *>(lossDialog));
    QVERIFY(lossDialog != dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(lossDialog->isVisible());
    QCOMPARE(dialog->boundNumber(), second->number());
    QCOMPARE(lossDialog->boundNumber(), loss->number());
}

void TestDialogManager::closeBoxForgetsTheDialog()
{
    DialogFixture f;
    FunctionButton *button = f.define(10, DialogKindCode::Dialog1, DataKindCode::Integer16, 0x0200);
    f.open(button);
    QPointer<ValueDialog> closed = f.slot(DialogKindCode::Dialog1);
    QVERIFY(closed);
    const RequestId asked = closed->awaitedRequests().last();

    QVERIFY(closed->close());
    // Forgotten at once, but not destroyed inside its own close handling.
    QVERIFY(f.slot(DialogKindCode::Dialog1) == nullptr);
    QVERIFY(closed);
    QVERIFY(!closed->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(closed.isNull(), kWait);

    // While forgotten, an answer to its read reaches nobody and nothing breaks.
    f.dialogs->dispatchResponse(answer(19, "04 02 00 07"), asked);

    f.takeSent();
    f.open(button);
    ValueDialog *fresh = f.slot(DialogKindCode::Dialog1);
    QVERIFY(fresh);
    QVERIFY(fresh->isVisible());
    QCOMPARE(f.takeSent(), QStringList{request(19, "04 02 00 00 01")});
}

void TestDialogManager::liveRefreshFollowsItsTimer()
{
    DialogFixture f;
    FunctionButton *button = f.define(21, DialogKindCode::Dialog3, DataKindCode::Integer16, 0x0260);
    f.open(button);
    auto *dialog = qobject_cast<LiveValueDialog *>(f.slot(DialogKindCode::Dialog3));
    QVERIFY(dialog);
    QCOMPARE(f.takeSent(), QStringList{request(19, "04 02 60 00 01")});
    QVERIFY(dialog->refreshTimer()->isActive());
    QCOMPARE(dialog->refreshTimer()->interval(), 330);

    // While its read still waits, the ticks add none: a link slower than
    // the refresh gets no backlog.
    QVERIFY(letThreeRefreshPeriodsPass());
    QCOMPARE(f.takeSent(), QStringList());
    // Once it is gone, the next tick reads again, each time.
    QStringList reads;
    for (int round = 1; round <= 3; ++round) {
        f.emptyQueue();
        QTRY_VERIFY_WITH_TIMEOUT((reads += f.takeSent(), reads.size() >= round), kWait);
        QCOMPARE(reads.size(), round);
    }
    for (const QString &read : reads)
        QCOMPARE(read, request(19, "04 02 60 00 01"));

    // The module is looked up for every request, not once.
    f.page->liveView()->moduleSelector()->setCurrentIndex(5);
    f.emptyQueue();
    QStringList later;
    QTRY_VERIFY_WITH_TIMEOUT((later += f.takeSent(), !later.isEmpty()), kWait);
    QCOMPARE(later.first(), QStringLiteral("19 5 04 02 60 00 01"));
    f.page->liveView()->moduleSelector()->setCurrentIndex(kModule);

    // "Close" hides it and stops the reads.
    QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Close"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QVERIFY(!dialog->refreshTimer()->isActive());
    f.takeSent();
    // Three periods of its clock bring no read.
    QVERIFY(letThreeRefreshPeriodsPass());
    QCOMPARE(f.takeSent(), QStringList());

    // Opened again, it reads at once and runs again.
    f.open(button);
    QCOMPARE(f.takeSent(), QStringList{request(19, "04 02 60 00 01")});
    QVERIFY(dialog->refreshTimer()->isActive());
}

void TestDialogManager::liveRefreshEndsWithTheDialog()
{
    DialogFixture f;
    FunctionButton *button = f.define(21, DialogKindCode::Dialog3, DataKindCode::Integer32, 0x0250);
    f.open(button);
    QPointer<LiveValueDialog> dialog = qobject_cast<LiveValueDialog *>(f.slot(DialogKindCode::Dialog3));
    QVERIFY(dialog);
    QStringList reads = f.takeSent();
    f.emptyQueue();
    QTRY_VERIFY_WITH_TIMEOUT((reads += f.takeSent(), reads.size() >= 2), kWait);

    // The close box: hidden, forgotten, destroyed once back in the loop.
    QVERIFY(dialog->close());
    QVERIFY(!dialog->refreshTimer()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), kWait);
    f.takeSent();
    QVERIFY(letThreeRefreshPeriodsPass());
    QCOMPARE(f.takeSent(), QStringList());

    // A fresh dialog, reading at once and on its own timer.
    f.open(button);
    auto *fresh = qobject_cast<LiveValueDialog *>(f.slot(DialogKindCode::Dialog3));
    QVERIFY(fresh);
    QCOMPARE(f.takeSent(), QStringList{request(19, "04 02 50 00 02")});
    QVERIFY(fresh->refreshTimer()->isActive());

    // Destroyed while it runs (the main window going): no tick outlives it.
    delete fresh;
    QVERIFY(f.slot(DialogKindCode::Dialog3) == nullptr);
    f.takeSent();
    QVERIFY(letThreeRefreshPeriodsPass());
    QCOMPARE(f.takeSent(), QStringList());
}

void TestDialogManager::liveRefreshPausesWhileUnseen()
{
    DialogFixture f;
    f.open(f.define(21, DialogKindCode::Dialog3, DataKindCode::Integer16, 0x0260));
    auto *dialog = qobject_cast<LiveValueDialog *>(f.slot(DialogKindCode::Dialog3));
    QVERIFY(dialog);
    f.takeSent();
    f.emptyQueue();

    // The main window minimised: the window system hides the dialog with it.
    QHideEvent hidden;
    QSpontaneKeyEvent::setSpontaneous(&hidden);
    QVERIFY(dialog->refreshTimer()->isActive());
    // Straight to the handler: sending would clear the spontaneous mark.
    static_cast<QObject *>(dialog)->event(&hidden);
    QVERIFY(!dialog->refreshTimer()->isActive());
    QVERIFY(letThreeRefreshPeriodsPass());
    QCOMPARE(f.takeSent(), QStringList());

    // Seen again: it reads at once and goes on.
    QShowEvent shown;
    QSpontaneKeyEvent::setSpontaneous(&shown);
    static_cast<QObject *>(dialog)->event(&shown);
    QCOMPARE(f.takeSent(), QStringList{request(19, "04 02 60 00 01")});
    QVERIFY(dialog->refreshTimer()->isActive());
    // "Close" still stops it for good.
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    static_cast<QObject *>(dialog)->event(&shown);
    QVERIFY(!dialog->refreshTimer()->isActive());
}

void TestDialogManager::dispatch_data()
{
    // For the 16-bit, 32-bit and float dialog: what each edit shows, and
    // what each says beside it.
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("messages");

    const QString old = QStringLiteral("old");
    const QStringList olds{old, old, old};
    const QStringList none{QString(), QString(), QString()};
    // Both 32-bit dialogs read the four bytes, each in its own way.
    QTest::newRow("read, tag 19") << answer(19, "04 04 FF FF FF FE")
                                  << QStringList{QStringLiteral("65535"), QStringLiteral("-2"), QStringLiteral("-NAN")}
                                  << none;
    QTest::newRow("float 10") << answer(19, "04 04 41 20 00 00")
                              << QStringList{QStringLiteral("16672"), QStringLiteral("1092616192"),
                                             QStringLiteral("10")}
                              << none;
    const QString tooShort = QStringLiteral("Answer too short for the value");
    QTest::newRow("one register") << answer(19, "04 02 FF FE") << QStringList{QStringLiteral("65534"), old, old}
                                  << QStringList{QString(), tooShort, tooShort};
    // An exception is said beside the edit; the edit keeps what it had.
    const QString failure = QStringLiteral("server device failure (exception 4)");
    QTest::newRow("exception 4") << answer(19, "84 04") << olds << QStringList{failure, failure, failure};
    const QString busy = QStringLiteral("server device busy (exception 6)");
    QTest::newRow("exception 6 to a write") << answer(19, "90 06") << olds << QStringList{busy, busy, busy};
    // The echo of a write is none of the register's values.
    QTest::newRow("echo fn 16") << answer(19, "10 02 10 00 02") << olds << none;
    QTest::newRow("echo fn 6") << answer(19, "06 02 00 04 D2") << olds << none;
    QTest::newRow("header only") << answer(19, "").left(7) << olds << none;
    QTest::newRow("tag and nothing else") << QByteArray::fromHex("0013") << olds << none;
    QTest::newRow("one byte") << QByteArray(1, char(19)) << olds << none;
}

void TestDialogManager::dispatch()
{
    QFETCH(QByteArray, frame);
    QFETCH(QStringList, edits);
    QFETCH(QStringList, messages);
    DialogFixture f;
    // Three kinds bound at once, one of them hidden: all wait for 19.
    f.open(f.define(10, DialogKindCode::Dialog1, DataKindCode::Integer16, 0x0200));
    f.open(f.define(20, DialogKindCode::Dialog3, DataKindCode::Integer32, 0x0250));
    f.open(f.define(22, DialogKindCode::LossControl, DataKindCode::Float32, 0x0270));
    const QList<ValueDialog *> dialogs{f.slot(DialogKindCode::Dialog1), f.slot(DialogKindCode::Dialog3),
                                       f.slot(DialogKindCode::LossControl)};
    QTest::mouseClick(dialogs.at(0)->cancelButton(), Qt::LeftButton);
    QVERIFY(!dialogs.at(0)->isVisible());
    for (ValueDialog *dialog : dialogs) {
        dialog->valueEdit()->setText(QStringLiteral("old"));
        // Nothing read yet: nothing known to be worth writing.
        QVERIFY(!dialog->setButton()->isEnabled());
    }

    // The same frame, taken in turn as the answer to each one's own read.
    for (ValueDialog *dialog : dialogs)
        f.dialogs->dispatchResponse(frame, dialog->awaitedRequests().last());
    for (int i = 0; i < dialogs.size(); ++i) {
        QCOMPARE(dialogs.at(i)->valueEdit()->text(), edits.at(i));
        QCOMPARE(dialogs.at(i)->messageLabel()->text(), messages.at(i));
        // "Set" once a value was read, and only then.
        QCOMPARE(dialogs.at(i)->setButton()->isEnabled(), edits.at(i) != QStringLiteral("old"));
    }
}

void TestDialogManager::answerReachesOnlyTheDialogThatAsked()
{
    DialogFixture f;
    // The live converter value open, the bus address opened on top of it.
    f.open(f.define(20, DialogKindCode::Dialog3, DataKindCode::Integer32, 0x0250));
    ValueDialog *live = f.slot(DialogKindCode::Dialog3);
    const RequestId liveRead = live->awaitedRequests().last();
    FunctionButton *address = f.define(10, DialogKindCode::Dialog1, DataKindCode::Integer16, 0x0200);
    f.open(address);
    ValueDialog *plain = f.slot(DialogKindCode::Dialog1);
    const RequestId addressRead = plain->awaitedRequests().last();
    f.dialogs->dispatchResponse(answer(19, "04 02 00 05"), addressRead);
    QCOMPARE(plain->valueEdit()->text(), QStringLiteral("5"));
    f.takeSent();

    // The operator types while the live dialog's answers keep coming.
    plain->valueEdit()->setText(QStringLiteral("123"));
    f.dialogs->dispatchResponse(answer(19, "04 04 0A BC 0D EF"), liveRead);
    QCOMPARE(live->valueEdit()->text(), QString::number(0x0ABC0DEF));
    QCOMPARE(plain->valueEdit()->text(), QStringLiteral("123"));
    // A second answer to a read already answered, or to nothing: nobody's.
    f.dialogs->dispatchResponse(answer(19, "04 02 00 09"), addressRead);
    f.dialogs->dispatchResponse(answer(19, "04 02 00 09"), 0);
    QCOMPARE(plain->valueEdit()->text(), QStringLiteral("123"));

    // "Set" writes what was typed, to the register of the button.
    QTest::mouseClick(plain->setButton(), Qt::LeftButton);
    QCOMPARE(f.takeSent(), QStringList{request(19, "06 02 00 00 7B")});

    // Bound to another button, the dialog takes no answer to the first one's read.
    f.open(address);
    const RequestId firstRead = plain->awaitedRequests().last();
    f.open(f.define(11, DialogKindCode::Dialog1, DataKindCode::Integer16, 0x0210));
    f.dialogs->dispatchResponse(answer(19, "04 02 00 07"), firstRead);
    QCOMPARE(plain->valueEdit()->text(), QString());
}

void TestDialogManager::refusedValueKeepsTheDialogOpen_data()
{
    QTest::addColumn<int>("dataKind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written"); // empty: refused
    const QString comma = QLocale::system().decimalPoint() == QStringLiteral(",") ? QStringLiteral(",")
                                                                                  : QStringLiteral(".");
    QTest::newRow("trailing blank") << int(DataKindCode::Integer16) << "100 "
                                    << "06 02 00 00 64";
    QTest::newRow("blanks around") << int(DataKindCode::Integer32) << "  -2  "
                                   << "10 02 00 00 02 04 FF FF FF FE";
    QTest::newRow("letters") << int(DataKindCode::Integer16) << "abc" << QString();
    QTest::newRow("empty") << int(DataKindCode::Integer32) << "" << QString();
    QTest::newRow("blanks only") << int(DataKindCode::Integer16) << "   " << QString();
    QTest::newRow("float, wrong separator")
        << int(DataKindCode::Float32) << (comma == QStringLiteral(",") ? "1.5" : "1,5") << QString();
    QTest::newRow("float beyond single") << int(DataKindCode::Float32) << "1E39" << QString();
}

void TestDialogManager::refusedValueKeepsTheDialogOpen()
{
    QFETCH(int, dataKind);
    QFETCH(QString, text);
    QFETCH(QString, written);
    DialogFixture f;
    f.open(f.define(10, DialogKindCode::Dialog1, quint8(dataKind), 0x0200));
    ValueDialog *dialog = f.slot(DialogKindCode::Dialog1);
    f.answerRead(dialog);
    f.takeSent();
    dialog->valueEdit()->setText(text);
    QTest::mouseClick(dialog->setButton(), Qt::LeftButton);
    if (written.isEmpty()) {
        QCOMPARE(f.takeSent(), QStringList());
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->messageLabel()->text().isEmpty());
        QCOMPARE(dialog->valueEdit()->text(), text);
        // Typing again clears the refusal.
        QTest::keyClick(dialog->valueEdit(), Qt::Key_1);
        QCOMPARE(dialog->messageLabel()->text(), QString());
    } else {
        QCOMPARE(f.takeSent(), QStringList{request(19, qPrintable(written))});
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->messageLabel()->text(), QString());
    }
}

void TestDialogManager::unknownKindWarns_data()
{
    QTest::addColumn<int>("dialogKind");
    QTest::newRow("unknown keyword") << 0;
    QTest::newRow("beyond the table") << 6;
    QTest::newRow("far beyond") << 200;
}

void TestDialogManager::unknownKindWarns()
{
    QFETCH(int, dialogKind);
    DialogFixture f;
    FunctionButton *button = f.define(9, quint8(dialogKind), DataKindCode::Integer16, 0x0200, QStringLiteral("Odd"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(f.boxes.size(), 1);
    QCOMPARE(f.boxes.first().caption, QStringLiteral("OpenDialog [Odd]\rButton=9"));
    QCOMPARE(f.boxes.first().text, QStringLiteral("Unknown dialog type"));
    QCOMPARE(f.boxes.first().icon, MessageBoxRequest::Icon::Warning);
    QCOMPARE(f.takeSent(), QStringList());
    for (const auto &slot : f.dialogs->dialogSlots())
        QVERIFY(slot.isNull());
}

void TestDialogManager::geometry()
{
    DialogFixture f;
    QCursor::setPos(400, 500);
    f.open(f.define(10, DialogKindCode::Dialog1, DataKindCode::Integer16, 0x0200));
    f.open(f.define(13, DialogKindCode::Dialog2, DataKindCode::Integer32, 0x0230));
    f.open(f.define(20, DialogKindCode::Dialog3, DataKindCode::Integer32, 0x0250));

    ValueDialog *one = f.slot(DialogKindCode::Dialog1);
    QCOMPARE(one->outerSize(), QSize(249, 185));
    QCOMPARE(one->setButton()->geometry(), QRect(49, 122, 75, 25));
    QCOMPARE(one->setButton()->text(), QStringLiteral("Set"));
    QCOMPARE(one->cancelButton()->geometry(), QRect(124, 122, 75, 25));
    QCOMPARE(one->cancelButton()->text(), QStringLiteral("Cancel"));
    QCOMPARE(one->valueEdit()->geometry(), QRect(49, 80, 150, 21));
    QCOMPARE(one->infoLabel()->pos(), QPoint(16, 16));
    // The description stays inside the margins, however wide the font.
    QVERIFY(one->infoLabel()->geometry().right() < one->width() - 16);
    QVERIFY(one->infoLabel()->geometry().bottom() < one->valueEdit()->y());
    // Left edge 20 px right of the pointer, bottom edge 16 px above it.
    QCOMPARE(one->pos(), QPoint(420, 500 - 185 - 16));
    // A window of its own, belonging to the main window, not modal, with
    // a close box and nothing else in its title bar.
    QVERIFY(one->isWindow());
    QCOMPARE(one->parentWidget(), f.window.get());
    QVERIFY(!one->isModal());
    QVERIFY(one->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(one->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(one->windowFlags() & Qt::WindowMaximizeButtonHint));

    auto *two = qobject_cast<BankedValueDialog *>(f.slot(DialogKindCode::Dialog2));
    QCOMPARE(two->valueEdit()->geometry(), QRect(97, 80, 118, 21));
    QCOMPARE(two->selectorCombo()->geometry(), QRect(25, 80, 65, 21));
    QVERIFY(two->selectorCombo()->isVisible());
    QVERIFY(!two->selectorCombo()->isEditable());
    QCOMPARE(two->setButton()->geometry(), QRect(49, 122, 75, 25));

    auto *three = qobject_cast<LiveValueDialog *>(f.slot(DialogKindCode::Dialog3));
    QVERIFY(!three->setButton()->isVisible());
    QCOMPARE(three->cancelButton()->geometry(), QRect(87, 122, 75, 25));
    QCOMPARE(three->cancelButton()->text(), QStringLiteral("Close"));
    QCOMPARE(three->valueEdit()->geometry(), QRect(49, 80, 150, 21));
    // Enter on the live dialog writes nothing: its "Set" is out of sight.
    f.takeSent();
    three->refreshTimer()->stop();
    QTest::keyClicks(three->valueEdit(), QStringLiteral("5"));
    QTest::keyClick(three->valueEdit(), Qt::Key_Return);
    QCOMPARE(f.takeSent(), QStringList());
}

void TestDialogManager::userLocale()
{
    // Run a second time under a German locale (see CMakeLists.txt), where a
    // dialog showing a point would be caught by the float rows above.
    const QString expected = qEnvironmentVariable("KORVANE_TEST_DECIMAL", separator());
    QCOMPARE(separator(), expected);
}

QTEST_MAIN(TestDialogManager)
#include "tst_dialogmanager.moc"
