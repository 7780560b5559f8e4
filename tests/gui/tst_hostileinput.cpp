/*
 * Feeds generated input straight into three entry points: the bus core's frame handler, the MBAP
 * framer and the configuration scanner. Each test owns a generator with a fixed seed, and the
 * helpers draw from the one passed to them, so adding or removing a draw changes all the input
 * that follows. The checks are about rules that hold for whatever input comes, such as counts,
 * order and line numbers, and not about particular decoded values.
 */
#include "core/bus/buscore.h"
#include "core/bus/paramlogic.h"
#include "core/config/confgrammar.h"
#include "core/link/gatewaylink.h"
#include "core/link/modbusframe.h"
#include "gui/mainwindow.h"
#include "gui/parameters/parameterpages.h"
#include "gui/parameters/parametersheet.h"
#include "support/appfixture.h"
#include "support/windowparts.h"

#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>

namespace {
QByteArray randomBytes(QRandomGenerator &random, int size)
{
    QByteArray bytes(size, '\0');
    // The upper bound is exclusive, so each byte can take any value from 0 to 255.
    for (char &b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

// Blocks that look like answers often enough to reach every decoder: a
// plausible header with a tag the program uses, a random body of any length.
QByteArray randomBlock(QRandomGenerator &random)
{
    static const quint8 tags[] = {1, 2, 3, 4, 5, 18, 19, 153, 255, 0};
    // Lengths run from 0 to 119, so empty blocks and blocks too short for a header occur too.
    QByteArray block = randomBytes(random, int(random.bounded(120)));
    // Three blocks in four get a listed tag and the rest keep a random byte. The size check comes
    // first because byte 1 is written; sizeof gives the number of tags only because each is one
    // byte.
    if (block.size() >= 2 && random.bounded(4) != 0)
        block[1] = char(tags[random.bounded(int(sizeof tags))]);
    return block;
}

QString randomConfigLine(QRandomGenerator &random)
{
    static const char *const pieces[] = {"fbutton ",
                                         "item ",
                                         "'",
                                         ",",
                                         "[",
                                         "[FunctionButtons]",
                                         "Sheet Standard",
                                         "Sheet Filling",
                                         "DIRECT",
                                         "DIALOG_2",
                                         "FLOAT32",
                                         "\\",
                                         " ",
                                         "7",
                                         "99",
                                         "100",
                                         "ffff0001",
                                         "$",
                                         "0x",
                                         "x",
                                         "-",
                                         "\t",
                                         "\xe9",
                                         "Go"};
    QString line;
    // Between 0 and 11 pieces are joined, so a line can be empty, and quotes or brackets can stay
    // open.
    const int count = int(random.bounded(12));
    for (int i = 0; i < count; ++i)
        line += QString::fromLatin1(pieces[random.bounded(int(sizeof pieces / sizeof *pieces))]);
    return line;
}
} // namespace

// Whatever a gateway or a configuration file hands us, nothing may crash,
// nothing may be read beyond what arrived, and the bookkeeping must hold.
// Seeded, so a failure can be reproduced.
class TestHostileInput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void randomBlocksAreCountedAndFreeTheScheduler();
    void framerKeepsFramesWhateverTheChunking();
    void randomConfigurationLines();
};

void TestHostileInput::randomBlocksAreCountedAndFreeTheScheduler()
{
    AppFixture app("Sheet Standard\nitem 'A'\nitem 'B'\nSheet Filling\nitem 'C'\n");
    QVERIFY(app.create());
    MainWindow &f = *app.form;
    QRandomGenerator random(20261216);
    int delivered = 0;
    for (int page : {0, 1, 2}) {
        // Page 0 is the log page, the one that leaves the scheduler idle; on the other two a poll
        // goes out.
        partOf<QTabWidget>(&f, QStringLiteral("PageControl2"))->setCurrentIndex(page);
        for (int i = 0; i < 1500; ++i) {
            // Now and then a parameter read is in progress, so answers get matched.
            if (i % 50 == 0)
                f.parameterPages()->sheetAt(int(random.bounded(4)))->readButton()->click();
            QByteArray block = randomBlock(random);
            // Both are references to the core's own state, so the checks further down see what the
            // tick and the block changed.
            const BusCore::State &state = app.core()->state();
            const ParamReader::State &reading = app.core()->paramState();
            // Half of the blocks claim to answer the read in progress.
            if (block.size() >= 2 && reading.paramCursor != 0 && random.bounded(2) == 0) {
                // Only the counter and the tag are made to match. The length and the rest stay
                // random, so a matching answer can still be too short or too long.
                block[0] = char(reading.paramReadCounter);
                block[1] = char(paramCursorTag(reading.paramCursor));
            }
            app.core()->onPollTick(); // a poll goes out, or the wait goes on
            // The log page polls nothing; the blocks come all the same.
            QCOMPARE(state.pollReady, page == 0);
            app.core()->onFrameReceived(block);
            ++delivered;
            // A block ends the wait for an answer whatever it holds, even an empty one. If a bad
            // block left pollReady false, the next tick would find the scheduler still waiting.
            QVERIFY(state.pollReady);
            QCOMPARE(state.silentTicks, 0);
        }
    }
    // Three pages of 1500 blocks make 4500, each counted once whether or not it could be decoded.
    QCOMPARE(app.core()->state().rxCount, delivered);
}

void TestHostileInput::framerKeepsFramesWhateverTheChunking()
{
    QRandomGenerator random(4242);
    QList<QByteArray> sent;
    QByteArray stream;
    for (int i = 0; i < 400; ++i) {
        // The counter is a single byte, so it wraps over the 400 frames: frame 256 carries 0
        // again. The random part is 1 to 253 bytes long.
        const QByteArray frame = buildRequestFrame(quint8(i), quint8(random.bounded(256)), quint8(random.bounded(256)),
                                                   randomBytes(random, int(random.bounded(1, 254))));
        sent.append(frame);
        stream += frame;
    }
    MbapFramer framer;
    QList<QByteArray> got;
    for (int at = 0; at < stream.size();) {
        // Pieces are 1 to 39 bytes, cut to what is left at the end of the stream. A piece can stop
        // inside a header or hold the end of one frame and the start of the next.
        const int chunk = qMin(int(random.bounded(1, 40)), int(stream.size()) - at);
        got += framer.feed(stream.mid(at, chunk));
        at += chunk;
    }
    QCOMPARE(got, sent);
    // Nothing may stay buffered, as the stream ends exactly at the end of a frame.
    QCOMPARE(framer.pendingSize(), 0);
}

void TestHostileInput::randomConfigurationLines()
{
    QRandomGenerator random(1302);
    for (int round = 0; round < 300; ++round) {
        QStringList lines;
        const int count = int(random.bounded(40));
        for (int i = 0; i < count; ++i)
            lines.append(randomConfigLine(random));
        // Both containers start empty in each round, so what is checked below comes from this
        // round's lines alone.
        ButtonDefinitions buttons;
        QList<ConfigProblem> problems;
        scanButtonSection(lines, buttons, problems);
        for (const ButtonDefinition &button : buttons)
            QVERIFY(!button.enabled || button.inUse); // every enabled button is in use
        for (const ConfigProblem &problem : problems) {
            // Line numbers count from 1: problem 3 refers to lines.at(2). The range is checked
            // first because at() must not be given an index outside the list.
            QVERIFY(problem.lineNumber >= 1 && problem.lineNumber <= lines.size());
            QCOMPARE(problem.line, lines.at(problem.lineNumber - 1));
            QVERIFY(!problem.message.isEmpty());
        }
        // Both captions also occur in the random pieces, so a sheet may or may not be found;
        // either way, its block cannot have more lines than the input.
        for (const QString &caption : {QStringLiteral("Standard"), QStringLiteral("Filling")})
            QVERIFY(parameterBlock(lines, caption).size() <= lines.size());
    }
}

QTEST_MAIN(TestHostileInput)
#include "tst_hostileinput.moc"
