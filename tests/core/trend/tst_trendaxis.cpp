/*
 * Checks how a plot axis gets its limits, step and tick count, first from niceAxis for ranges of
 * doubles, then from TrendBuffer::weightAxis for ranges of weights. Table rows pin exact results,
 * while a sweep over many sizes and places asks only for the general rules. Those rules sit in
 * notRound, which all three tests share. It returns a sentence naming the broken rule, or an empty
 * text, so comparing with an empty string puts the cause into the failure message.
 */
#include "core/trend/trendlogic.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {
constexpr qint32 kInt32Min = std::numeric_limits<qint32>::min();
constexpr qint32 kInt32Max = std::numeric_limits<qint32>::max();

// Why a tick set is not round, or an empty text. Judged from the limits, not
// from how niceAxis reached them.
QString notRound(const AxisTicks &t, double low, double high, int maxTicks)
{
    // Written as negated comparisons so that NaN fails too. The logarithm and the divisions below
    // need a step above zero.
    if (!(t.step > 0) || !(t.max > t.min))
        return QStringLiteral("no visible range: %1 to %2 by %3").arg(t.min).arg(t.max).arg(t.step);
    // Splits the step into a power of ten and a mantissa from 1 to below 10. A step of 50 has a
    // logarithm of 1.7, so the power is 10 and the mantissa 5; 0.05 gives 0.01 and again 5.
    const double power = std::pow(10.0, std::floor(std::log10(t.step)));
    const double mantissa = t.step / power;
    if (!qFuzzyCompare(mantissa, 1.0) && !qFuzzyCompare(mantissa, 2.0) && !qFuzzyCompare(mantissa, 5.0))
        return QStringLiteral("step %1 is not 1, 2 or 5 times a power of ten").arg(t.step);
    for (const double limit : {t.min, t.max}) {
        // A limit on a tick is a whole number of steps from zero. The quotient is compared with a
        // tolerance, since a step such as 2e-4 has no exact binary form.
        const double ticks = limit / t.step;
        if (std::abs(ticks - std::round(ticks)) > 1e-6)
            return QStringLiteral("limit %1 is not a multiple of the step %2").arg(limit).arg(t.step);
    }
    for (const double limit : {t.min, t.max}) {
        // -0 == 0 holds, so only the sign bit tells them apart. Rounding a value between -1 and 0
        // up gives such a -0.
        if (limit == 0 && std::signbit(limit))
            return QStringLiteral("a limit of -0, which prints as \"-0\"");
    }
    // One more tick than steps: -500 to 1500 by 500 is four steps and five ticks.
    const double count = (t.max - t.min) / t.step + 1;
    if (std::abs(count - t.tickCount) > 1e-6)
        return QStringLiteral("%1 ticks said, %2 between the limits").arg(t.tickCount).arg(count);
    // A request for fewer than three ticks may still get three, as 0, 50, 100 for a request of
    // one.
    if (t.tickCount > std::max(maxTicks, 3) || t.tickCount < 2)
        return QStringLiteral("%1 ticks, at most %2 asked for").arg(t.tickCount).arg(maxTicks);
    // Rounding out may leave a limit a billionth of a step inside the data.
    const double slack = t.step * 1e-6;
    // The ends are sorted here because a caller may pass the range reversed.
    if (t.min > std::min(low, high) + slack || t.max < std::max(low, high) - slack)
        return QStringLiteral("%1 to %2 does not hold %3 to %4").arg(t.min).arg(t.max).arg(low).arg(high);
    return QString();
}

TrendBuffer::Range weights(qint32 minGross, qint32 maxGross, qint32 minNet, qint32 maxNet)
{
    return {true, minGross, maxGross, minNet, maxNet};
}
} // namespace

class TestTrendAxis : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void niceAxis_data();
    void niceAxis();
    void everyStepIsRound_data();
    void everyStepIsRound();
    void weightAxis_data();
    void weightAxis();
};

void TestTrendAxis::niceAxis_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("maxTicks");
    // The least step allowed: 0 leaves the step free, 1 keeps the ticks on whole numbers.
    QTest::addColumn<double>("minStep");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("tickCount");

    QTest::newRow("0 to 100") << 0.0 << 100.0 << 9 << 0.0 << 0.0 << 100.0 << 20.0 << 6;
    QTest::newRow("0 to 100, eleven ticks") << 0.0 << 100.0 << 11 << 0.0 << 0.0 << 100.0 << 10.0 << 11;
    QTest::newRow("weights once labelled 1386 943 500 57 -386")
        << -474.6 << 1474.6 << 9 << 1.0 << -500.0 << 1500.0 << 500.0 << 5;
    // A step of 20 would need 18 ticks from 3680 to 4020, so 50 is the first that fits, with
    // exactly nine.
    QTest::newRow("gross 4000, net 3700, with margin") << 3685.0 << 4015.0 << 9 << 1.0 << 3650.0 << 4050.0 << 50.0 << 9;
    QTest::newRow("negative") << -1234.0 << -1002.0 << 9 << 0.0 << -1250.0 << -1000.0 << 50.0 << 6;
    QTest::newRow("across zero") << -3.0 << 7.0 << 9 << 0.0 << -4.0 << 8.0 << 2.0 << 7;
    QTest::newRow("across zero, three ticks") << -0.5 << 0.25 << 3 << 0.0 << -0.5 << 0.5 << 0.5 << 3;
    QTest::newRow("limits on ticks already") << -60.0 << 0.0 << 7 << 1.0 << -60.0 << 0.0 << 10.0 << 7;
    QTest::newRow("reversed") << 100.0 << 0.0 << 9 << 0.0 << 0.0 << 100.0 << 20.0 << 6;
    QTest::newRow("fewer than three ticks asked for") << 0.0 << 100.0 << 1 << 0.0 << 0.0 << 100.0 << 50.0 << 3;

    // A flat range has no span to divide. With a least step of 1 the axis goes one step to each
    // side. With none it goes a tenth of the value to each side and is then rounded out: -250
    // gives -275 to -225, which becomes -280 to -220.
    QTest::newRow("still scale, whole numbers") << 4000.0 << 4000.0 << 9 << 1.0 << 3999.0 << 4001.0 << 1.0 << 3;
    QTest::newRow("still scale, any step") << 4000.0 << 4000.0 << 9 << 0.0 << 3600.0 << 4400.0 << 100.0 << 9;
    QTest::newRow("flat negative") << -250.0 << -250.0 << 9 << 0.0 << -280.0 << -220.0 << 10.0 << 7;
    QTest::newRow("flat at zero") << 0.0 << 0.0 << 9 << 0.0 << -1.0 << 1.0 << 0.5 << 5;
    QTest::newRow("flat at zero, whole numbers") << 0.0 << 0.0 << 9 << 1.0 << -1.0 << 1.0 << 1.0 << 3;
    // Neighbouring doubles near 1e20 are 16384 apart, so adding a step of 1 would change nothing
    // and leave the axis without a span.
    QTest::newRow("flat where the step is lost in rounding") << 1e20 << 1e20 << 9 << 1.0 << 9e19 << 1.1e20 << 5e18 << 5;

    // Neither this span nor these limits fit into 32 bits, so the arithmetic has to be done in
    // double.
    QTest::newRow("int32 from end to end")
        << double(kInt32Min) << double(kInt32Max) << 9 << 1.0 << -3e9 << 3e9 << 1e9 << 7;
    QTest::newRow("just below int32 max")
        << 2147483000.0 << double(kInt32Max) << 9 << 1.0 << 2147483000.0 << 2147483700.0 << 100.0 << 8;
    QTest::newRow("flat at int32 min") << double(kInt32Min) << double(kInt32Min) << 9 << 1.0 << -2147483649.0
                                       << -2147483647.0 << 1.0 << 3;
    QTest::newRow("flat at int32 max, any step")
        << double(kInt32Max) << double(kInt32Max) << 9 << 0.0 << 1.9e9 << 2.4e9 << 1e8 << 6;

    QTest::newRow("tiny span") << 0.001 << 0.0012 << 9 << 0.0 << 0.001 << 0.0012 << 5e-5 << 5;
    QTest::newRow("tiny span far from zero") << 1000.001 << 1000.002 << 9 << 0.0 << 1000.001 << 1000.002 << 2e-4 << 6;
    QTest::newRow("tiny span, whole numbers") << 0.001 << 0.0012 << 9 << 1.0 << 0.0 << 1.0 << 1.0 << 2;
    QTest::newRow("tenths") << 0.3 << 0.7 << 9 << 0.0 << 0.3 << 0.7 << 0.05 << 9;

    QTest::newRow("10 s") << -10.0 << 0.0 << 7 << 1.0 << -10.0 << 0.0 << 2.0 << 6;
    QTest::newRow("60 s") << -60.0 << 0.0 << 7 << 1.0 << -60.0 << 0.0 << 10.0 << 7;
    QTest::newRow("10 min") << -600.0 << 0.0 << 7 << 1.0 << -600.0 << 0.0 << 100.0 << 7;

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Without finite ends the expected axis is the one for 0 to 1.
    QTest::newRow("no number") << nan << 5.0 << 9 << 0.0 << 0.0 << 1.0 << 0.2 << 6;
    QTest::newRow("infinite") << -inf << inf << 9 << 0.0 << 0.0 << 1.0 << 0.2 << 6;
}

void TestTrendAxis::niceAxis()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, maxTicks);
    QFETCH(double, minStep);
    // The :: is needed: inside the class the plain name means the test slot.
    const AxisTicks t = ::niceAxis(low, high, maxTicks, minStep);
    QTEST(t.min, "min");
    QTEST(t.max, "max");
    QTEST(t.step, "step");
    QTEST(t.tickCount, "tickCount");
    // No finite axis can hold an infinite range, so the rules are asked for finite ends only.
    if (std::isfinite(low) && std::isfinite(high))
        QCOMPARE(notRound(t, low, high, maxTicks), QString());
}

// A sweep of ranges of every size and place, beyond what the table names.
void TestTrendAxis::everyStepIsRound_data()
{
    QTest::addColumn<int>("maxTicks");
    QTest::addColumn<double>("minStep");
    for (const int maxTicks : {3, 5, 7, 9, 12}) {
        for (const double minStep : {0.0, 1.0}) {
            QTest::addRow("%d ticks, step from %g", maxTicks, minStep) << maxTicks << minStep;
        }
    }
}

void TestTrendAxis::everyStepIsRound()
{
    QFETCH(int, maxTicks);
    QFETCH(double, minStep);
    for (int exponent = -6; exponent <= 9; ++exponent) {
        for (const double width : {1.0, 1.3, 2.7, 4.1, 7.7, 9.9}) {
            const double span = width * std::pow(10.0, exponent);
            // Starts are multiples of the span. -0.5 puts zero in the middle, 1e6 puts a narrow
            // range far from zero, and the last one times a span of 1000 is the least qint32.
            for (const double start : {-3.3, -1.0, -0.5, 0.0, 0.17, 12.6, 1e6, -2147483.648}) {
                const double low = start * span;
                const double high = low + span;
                const AxisTicks t = ::niceAxis(low, high, maxTicks, minStep);
                const QString problem = notRound(t, low, high, maxTicks);
                QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("%1 to %2: %3").arg(low).arg(high).arg(problem)));
                // notRound knows nothing of the least step, so it is checked here.
                QVERIFY(t.step >= minStep);
            }
        }
    }
}

void TestTrendAxis::weightAxis_data()
{
    QTest::addColumn<TrendBuffer::Range>("range");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("step");

    QTest::newRow("no weights") << TrendBuffer::Range() << 0.0 << 100.0 << 20.0;
    QTest::newRow("still scale") << weights(4000, 4000, 4000, 4000) << 3999.0 << 4001.0 << 1.0;
    // The axis leaves a margin around the weights. For -386 to 1386 a twentieth of the span is
    // 88.6, and -474.6 to 1474.6 is the niceAxis row with the same result.
    QTest::newRow("gross 4000, net 3700") << weights(4000, 4000, 3700, 3700) << 3650.0 << 4050.0 << 50.0;
    QTest::newRow("-386 to 1386") << weights(-20, 1386, -386, 1200) << -500.0 << 1500.0 << 500.0;
    QTest::newRow("negative") << weights(-900, -880, -990, -950) << -1000.0 << -860.0 << 20.0;
    // One digit more must not move the axis, or it would jump while a scale flickers.
    QTest::newRow("a digit of noise") << weights(4000, 4001, 3700, 3701) << 3650.0 << 4050.0 << 50.0;
    QTest::newRow("one digit apart") << weights(7, 8, 7, 8) << 6.0 << 9.0 << 1.0;
    QTest::newRow("int32 from end to end") << weights(kInt32Min, kInt32Max, 0, 0) << -3e9 << 3e9 << 1e9;
}

void TestTrendAxis::weightAxis()
{
    QFETCH(TrendBuffer::Range, range);
    const AxisTicks t = TrendBuffer::weightAxis(range, 9);
    QTEST(t.min, "min");
    QTEST(t.max, "max");
    QTEST(t.step, "step");
    // The axis is passed as its own range, so this asks for roundness and tick count only. Whether
    // it holds the weights is checked below.
    QCOMPARE(notRound(t, t.min, t.max, 9), QString());
    // Weights are whole numbers, and neither line lies on the plot's frame.
    QVERIFY(t.step >= 1);
    // Strictly inside, unlike niceAxis, whose limits may coincide with the data.
    if (range.valid) {
        QVERIFY(t.min < std::min(range.minGross, range.minNet));
        QVERIFY(t.max > std::max(range.maxGross, range.maxNet));
    }
}

QTEST_GUILESS_MAIN(TestTrendAxis)
#include "tst_trendaxis.moc"
