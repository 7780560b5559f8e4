#include "core/bus/buscore.h"
#include "core/link/gatewaylink.h"
#include "core/link/modbusframe.h"
#include "core/platform/pause.h"
#include "gui/live/livepage.h"
#include "gui/live/liveview.h"
#include "gui/live/valuerow.h"
#include "gui/mainwindow.h"
#include "gui/trafficlog.h"
#include "support/appfixture.h"
#include "support/windowparts.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <functional>
#include <memory>

namespace {
constexpr int kWait = 20000;
const QByteArray kConfig = "Sheet Standard\nitem 'Capacity'\n";

// A good answer to a live poll of module 0: gross 1000, net 900, qualifier 1.
QByteArray goodAnswer(const QByteArray &request)
{
    return LoopbackGateway::answer(request, QByteArray::fromHex("040a000003e8000003840001"));
}

QByteArray withLength(const QByteArray &request, int length, const QByteArray &rest)
{
    QByteArray frame = request.left(4);
    frame.append(char(length >> 8));
    frame.append(char(length & 0xFF));
    return frame + rest;
}

enum class Fault {
    Garbage,
    OneByte,
    FiveBytes,
    LengthZero,
    LengthAbove254,
    LengthBeyondSent,
    NeverAsked,
    WrongCounter,
    Exception,
};

// Answers every live poll that reaches gateway from now on with what answer
// makes of the request.
void answerPolls(LoopbackGateway &gateway, QObject *context,
                 const std::function<QByteArray(const QByteArray &)> &answer)
{
    auto answered = std::make_shared<qsizetype>(0);
    QObject::connect(&gateway, &LoopbackGateway::dataArrived, context, [&gateway, answered, answer] {
        const QList<QByteArray> frames = gateway.frames();
        for (; *answered < frames.size(); ++*answered) {
            const QByteArray &request = frames.at(*answered);
            if (request.size() >= 8 && quint8(request.at(1)) == 1)
                gateway.send(answer(request));
        }
    });
}

QByteArray badAnswer(Fault fault, const QByteArray &request)
{
    switch (fault) {
    case Fault::Garbage: return QByteArray::fromHex("a5a5a5a5a5a5a5");
    case Fault::OneByte: return QByteArray::fromHex("09");
    case Fault::FiveBytes: return request.left(5);
    case Fault::LengthZero: return withLength(request, 0, QByteArray::fromHex("ff04"));
    case Fault::LengthAbove254: return withLength(request, 255, QByteArray::fromHex("ff040a0000"));
    case Fault::LengthBeyondSent: return withLength(request, 0xC8, QByteArray::fromHex("ff040a00003039fffffffe00a0"));
    case Fault::NeverAsked: return QByteArray::fromHex("771300000005ff04020001");
    case Fault::WrongCounter: {
        QByteArray frame = LoopbackGateway::answer(request, QByteArray::fromHex("040a000007d0000007080002"));
        frame[0] = char(quint8(frame.at(0)) + 0x40);
        return frame;
    }
    case Fault::Exception: return LoopbackGateway::answer(request, QByteArray::fromHex("8402"));
    }
    return {};
}
} // namespace
Q_DECLARE_METATYPE(Fault)

// What a gateway may send instead of an answer, met by the whole program in
// this process with its real pauses: every block is counted, shown or logged
// as the routing says, nothing crashes, and polling goes on with the answers
// that follow.
class TestFaultMatrix : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void badAnswerThenGoodOnes_data();
    void badAnswerThenGoodOnes();
    void floodOfUnaskedFrames();
    void addressTypedByHand();
};

void TestFaultMatrix::badAnswerThenGoodOnes_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("logged");   // a block the log shows
    QTest::addColumn<QString>("shown"); // what the gross field showed for it
    QTest::newRow("garbage block") << Fault::Garbage << true << QString();
    QTest::newRow("1-byte fragment") << Fault::OneByte << true << QString();
    QTest::newRow("5-byte fragment") << Fault::FiveBytes << false << "NAN";
    QTest::newRow("length 0") << Fault::LengthZero << false << "NAN";
    QTest::newRow("length above 254") << Fault::LengthAbove254 << false << "NAN";
    // Handed on as it stands after the silence, it is long enough to decode.
    QTest::newRow("length beyond what is sent") << Fault::LengthBeyondSent << false << "12345";
    QTest::newRow("answer to a request never sent") << Fault::NeverAsked << true << QString();
    // It answers no poll written, so whose values it carries is unknown:
    // no field shows them (the check below).
    QTest::newRow("wrong transaction counter") << Fault::WrongCounter << false << QString();
    QTest::newRow("exception answer") << Fault::Exception << false << "NAN";
}

void TestFaultMatrix::badAnswerThenGoodOnes()
{
    QFETCH(Fault, fault);
    QFETCH(bool, logged);
    QFETCH(QString, shown);
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    setPauseHandler(nullptr); // the real pauses from here on
    MainWindow &f = *app.form;
    QLineEdit *gross = app.livePage()->liveView()->grossRow()->valueField();
    QStringList grossTexts;
    connect(gross, &QLineEdit::textChanged, this, [&grossTexts](const QString &t) { grossTexts.append(t); });

    QByteArray bad;
    answerPolls(app.gateway, this, [&bad, fault](const QByteArray &request) {
        if (!bad.isEmpty())
            return goodAnswer(request);
        bad = badAnswer(fault, request);
        return bad;
    });

    QTRY_COMPARE_WITH_TIMEOUT(gross->text(), QStringLiteral("1000"), kWait);
    QVERIFY(!bad.isEmpty());
    const int before = int(app.gateway.frames().size());
    QTRY_VERIFY_WITH_TIMEOUT(app.gateway.frames().size() >= before + 10, kWait);
    QVERIFY(app.core()->state().rxCount >= 10);
    QCOMPARE(partOf<QLabel>(&f, QStringLiteral("StatusPanel0"))->text(), QStringLiteral("Connected"));

    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); // the log's pass
    const bool inLog = f.trafficLog()->toPlainText().contains(QStringLiteral("R<-  ") + frameHexText(bad));
    QCOMPARE(inLog, logged);
    if (!shown.isEmpty())
        QVERIFY2(grossTexts.contains(shown), qPrintable(grossTexts.join(QLatin1Char(','))));
    if (fault == Fault::WrongCounter)
        QVERIFY2(!grossTexts.contains(QStringLiteral("2000")), qPrintable(grossTexts.join(QLatin1Char(','))));
}

void TestFaultMatrix::floodOfUnaskedFrames()
{
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    setPauseHandler(nullptr);
    MainWindow &f = *app.form;

    answerPolls(app.gateway, this, goodAnswer);

    // How late the event loop comes round to a waiting timer during the
    // flood: a click waits just as long. Printed for the record; a figure
    // that depends on the machine is no test.
    QElapsedTimer sinceLast;
    qint64 worstGap = 0;
    QTimer probe;
    probe.setInterval(10);
    connect(&probe, &QTimer::timeout, this, [&] {
        if (sinceLast.isValid())
            worstGap = qMax(worstGap, sinceLast.elapsed());
        sinceLast.restart();
    });
    probe.start();

    // Echoes of direct writes nobody sent, thousands at a time.
    const QByteArray echo = QByteArray::fromHex("009900000006000601000001");
    QByteArray burst;
    for (int i = 0; i < 2000; ++i)
        burst += echo;
    constexpr int kBursts = 40;
    for (int i = 0; i < kBursts; ++i) {
        app.gateway.send(burst);
        QTest::qWait(5);
    }
    const int polls = int(app.gateway.frames().size());
    QTRY_VERIFY_WITH_TIMEOUT(app.core()->state().rxCount >= kBursts * 2000, kWait);
    probe.stop();
    qInfo("flood: %d frames; the event loop came round within %lld ms at worst", app.core()->state().rxCount, worstGap);
    // Polling goes on through it and after it.
    QTRY_VERIFY_WITH_TIMEOUT(app.gateway.frames().size() >= polls + 10, kWait);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCOMPARE(f.trafficLog()->blockCount(), TrafficLog::LineLimit);
    QCOMPARE(f.trafficLog()->document()->lastBlock().text(), QStringLiteral("R<-  ") + frameHexText(echo));
}

void TestFaultMatrix::addressTypedByHand()
{
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    setPauseHandler(nullptr);
    MainWindow &f = *app.form;
    answerPolls(app.gateway, this, goodAnswer);
    QLabel *status = partOf<QLabel>(&f, QStringLiteral("StatusPanel0"));

    partOf<QLineEdit>(&f, QStringLiteral("edbxIpAddr"))->clear();
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("No address specified"), kWait);
    // A name that never resolves.
    partOf<QLineEdit>(&f, QStringLiteral("edbxIpAddr"))->setText(QStringLiteral("gateway.invalid"));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("ConnectError(11001) host not found"), kWait);
    partOf<QLineEdit>(&f, QStringLiteral("edbxIpAddr"))->clear();
    // Character by character; the link follows once the typing has settled.
    QTest::keyClicks(partOf<QLineEdit>(&f, QStringLiteral("edbxIpAddr")), QStringLiteral("127.0.0.1"));
    QCOMPARE(partOf<QLineEdit>(&f, QStringLiteral("edbxIpAddr"))->text(), QStringLiteral("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Connected"), kWait);
    const int polls = int(app.gateway.frames().size());
    QTRY_VERIFY_WITH_TIMEOUT(app.gateway.frames().size() >= polls + 10, kWait);
    QCOMPARE(app.link()->ipAddress(), QStringLiteral("127.0.0.1"));
}

QTEST_MAIN(TestFaultMatrix)
#include "tst_faultmatrix.moc"
