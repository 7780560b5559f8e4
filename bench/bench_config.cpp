// Configuration reader benchmark: a 100,000-line file, read as start-up reads
// it: the file whole, the four parameter blocks and the button section. The
// blocks sit at the end, behind lines the reader has to pass over.
//
// Usage: bench_config [runs]   (default 7)
// Prints the median and the fastest time of the runs in milliseconds.
#include "core/bus/paramlogic.h"
#include "core/config/confgrammar.h"
#include "core/config/configuration.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kFileLines = 100000;

QByteArray bigFile()
{
    QByteArray text;
    int lines = 0;
    auto add = [&](const QByteArray &line) {
        text += line;
        text += "\r\n";
        ++lines;
    };
    const int blockLines = ParamSheetCount * (1 + ParamMaxEntries + 1) + 1 + 100;
    // Another tool's section first, in the 8-bit code page.
    add("Sheet Spare");
    while (lines < kFileLines - blockLines)
        add("item 'Reserve " + QByteArray::number(lines) + " \xe4\xf6\xfc'");
    for (int sheet = 0; sheet < ParamSheetCount; ++sheet) {
        add("Sheet " + paramSheetCaption(sheet).toLatin1());
        for (int n = 1; n <= ParamMaxEntries; ++n)
            add("item 'Parameter " + QByteArray::number(n) + "'");
        add("");
    }
    add("[FunctionButtons]");
    for (int n = 0; n < 100; ++n)
        add("fbutton " + QByteArray::number(n) + " 'B" + QByteArray::number(n)
            + "' 'Title' 'First line.\\Second line.',0" + QByteArray::number(0x200 + n, 16) + ",DIALOG_1,INTEGER32");
    while (lines < kFileLines)
        add("");
    return text;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Korvane.conf"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bigFile()) < 0)
        return 2;
    out.close();

    std::vector<double> times;
    int found = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        Configuration conf;
        QString error;
        if (!conf.load(path, &error))
            return 2;
        found = 0;
        for (int sheet = 0; sheet < ParamSheetCount; ++sheet)
            found += int(parameterLabels(conf.lines(), paramSheetCaption(sheet)).size());
        ButtonDefinitions buttons;
        QList<ConfigProblem> problems;
        scanButtonSection(conf.lines(), buttons, problems);
        found += int(std::count_if(buttons.begin(), buttons.end(), [](const ButtonDefinition &b) { return b.inUse; }));
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (run == 0 && conf.count() != kFileLines)
            std::fprintf(stderr, "file has %d lines\n", conf.count());
    }
    std::sort(times.begin(), times.end());
    std::printf("lines %d runs %d median_ms %.2f fastest_ms %.2f parameters_and_buttons %d\n", kFileLines, runs,
                times[times.size() / 2], times.front(), found);
    return found == ParamSheetCount * ParamMaxEntries + 100 ? 0 : 1;
}
