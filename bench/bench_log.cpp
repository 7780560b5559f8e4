// Traffic log benchmark: 200,000 lines into a log set up as the main window
// sets up its own (fixed-pitch font, wrapped, 50,000 lines kept), handed
// over the way the window does it: the lines of one event-loop pass in one
// append, then the pass ends and the widget lays out and paints.
//
// Usage: bench_log [lines per pass]   (default 1: one frame per pass)
// Prints: total seconds, microseconds per line over the first and the last
// 10,000 lines, their ratio, and the peak memory of the process.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QStringList>

#include <cstdio>

namespace {
constexpr int kLines = 200000;
constexpr int kChunk = 10000;
constexpr int kKept = 50000;

QString frameLine(int n)
{
    // A read answer of two registers, as the log shows it.
    QString line = QStringLiteral("R<-  ");
    const unsigned char frame[] = {quint8(n >> 8),  quint8(n),      0,        0, 0, 7, 1, 4, 4, quint8(n >> 24),
                                   quint8(n >> 16), quint8(n >> 8), quint8(n)};
    for (unsigned char byte : frame)
        line += QStringLiteral("%1 ").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    line.chop(1);
    return line;
}

double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int perPass = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 1;

    QPlainTextEdit log;
    log.setGeometry(8, 112, 481, 337);
    log.setReadOnly(true);
    log.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    log.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    log.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    log.setMaximumBlockCount(kKept);
    log.show();
    QApplication::processEvents();

    QStringList pending;
    QElapsedTimer total;
    QElapsedTimer chunk;
    double firstChunkMs = 0;
    double lastChunkMs = 0;
    total.start();
    chunk.start();
    for (int n = 0; n < kLines; ++n) {
        pending.append(frameLine(n));
        if (pending.size() == perPass || n + 1 == kLines) {
            log.appendPlainText(pending.join(QLatin1Char('\n')));
            pending.clear();
            QApplication::processEvents();
        }
        if ((n + 1) % kChunk == 0) {
            const double ms = double(chunk.nsecsElapsed()) / 1e6;
            if (n + 1 == kChunk)
                firstChunkMs = ms;
            lastChunkMs = ms;
            chunk.restart();
        }
    }
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    std::printf("lines %d per_pass %d total_s %.3f first_us %.2f last_us %.2f ratio %.3f peak_mb %.1f blocks %d\n",
                kLines, perPass, seconds, firstChunkMs * 1000 / kChunk, lastChunkMs * 1000 / kChunk,
                lastChunkMs / firstChunkMs, peakMegabytes(), log.blockCount());
    return log.blockCount() == kKept ? 0 : 1;
}
