/*
 * Lays out a tab widget at a fixed size, lets ParameterPages build sheets and rows on it from a
 * short configuration text, and checks what the operator would see and press. Every test makes its
 * own pages with makePages() and hands the tab widget to ParameterPages, which becomes its child,
 * so the widget has to exist first and takes the sheets with it when it goes. Answers take one
 * path: answer() or exceptionAnswer() builds a frame, route() matches it to the cursor, and the
 * row named there shows a value or none. Tests that must prove nothing else moved type into all
 * rows first and compare two snapshots, whose flat row order they index directly.
 */
#include "core/bus/paramlogic.h"
#include "gui/parameters/parameterpages.h"
#include "gui/parameters/parameterrow.h"
#include "gui/parameters/parametersheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

// The order is the order of the sheets: the caption at index i belongs to the sheet with tag i +
// 2, so Standard answers to tag 2 and Mass Flow to tag 5.
const QStringList kCaptions = {QStringLiteral("Standard"), QStringLiteral("Trigger"), QStringLiteral("Filling"),
                               QStringLiteral("Mass Flow")};

// The pages of a 313 x 513 page control are 305 wide; the window sizes them
// before the sheets are built, and so do we.
constexpr int kPageWidth = 305;

// pageCount may be at most 4, as each page takes its caption from kCaptions by index. The caller
// keeps the returned pointer for the whole test, since deleting the tab widget also deletes the
// ParameterPages made on it.
std::unique_ptr<QTabWidget> makePages(int pageCount = 4)
{
    auto pages = std::make_unique<QTabWidget>();
    pages->resize(313, 513);
    for (int i = 0; i < pageCount; ++i) {
        auto *page = new QWidget;
        pages->addTab(page, kCaptions.at(i));
        // The width has to be set before ParameterPages is made, because the rows are sized from
        // it: 305 - 16 gives rows 289 wide.
        page->setGeometry(0, 0, kPageWidth, 487);
    }
    return pages;
}

// Gives 2, 5 and 3 rows to the first three sheets and none to Mass Flow, ten in all. The blocks
// end in different ways: Standard at an empty line, Trigger at the next header, Filling at a
// section in brackets. Several tests rely on these counts, so a row added here shifts their flat
// indexes.
QStringList sampleLines()
{
    return {
        QStringLiteral("Sheet Standard"),      QStringLiteral("item 'First value'"),
        QStringLiteral("item 'Second value'"), QStringLiteral(""),
        QStringLiteral("SHEET TRIGGER"), // headers match without regard to case
        QStringLiteral("item 'T1'"),           QStringLiteral("item 'T2'"),
        QStringLiteral("item 'T3'"),           QStringLiteral("item 'Gain'"),
        QStringLiteral("item 'T5'"),           QStringLiteral("Sheet Filling"),
        QStringLiteral("item 'F1'"),           QStringLiteral("item 'F2'"),
        QStringLiteral("item 'F3'"),           QStringLiteral("[FunctionButtons]"),
    };
}

// Builds a Modbus TCP answer in which the two bytes of the transaction number carry the counter
// and the tag. Six fixed bytes follow, then the byte count at index 8 and the data from index 9.
// The length field stays 7, which fits four data bytes (unit, function, count and 4); longer or
// shorter data changes the frame but not that field.
QByteArray answer(quint8 counter, quint8 tag, const QByteArray &data)
{
    QByteArray frame;
    frame.append(char(counter));
    frame.append(char(tag));
    frame.append(QByteArray::fromHex("000000070504"));
    frame.append(char(data.size()));
    frame.append(data);
    return frame;
}

// The function byte 0x84 is 0x04 with the top bit set, the Modbus mark of an exception, and one
// code byte follows. The whole frame is 9 bytes long, so it has no data bytes at index 9 and
// beyond.
QByteArray exceptionAnswer(quint8 counter, quint8 tag)
{
    QByteArray frame;
    frame.append(char(counter));
    frame.append(char(tag));
    frame.append(QByteArray::fromHex("00000003058402"));
    return frame;
}

// What the operator sees of every row, to prove that a call changed nothing.
struct RowState
{
    QString text;
    bool noValue;
    bool setEnabled;
    bool setDefault;
    // QCOMPARE needs this to compare whole lists of rows; a field added to the struct must be
    // added here too, or its changes go unseen.
    bool operator==(const RowState &o) const
    {
        return text == o.text && noValue == o.noValue && setEnabled == o.setEnabled && setDefault == o.setDefault;
    }
};

// The list is flat, sheet after sheet in page order. With sampleLines() Standard has indexes 0 and
// 1, Trigger 2 to 6 and Filling 7 to 9. The rows must still be alive, as the pointers are followed
// without a test.
QList<RowState> snapshot(const ParameterPages &params)
{
    QList<RowState> rows;
    for (const ParameterSheet *sheet : params.sheets()) {
        for (const QPointer<ParameterRow> &entry : sheet->entries()) {
            rows.append({entry->valueEdit()->text(), entry->showsNoValue(), entry->setButton()->isEnabled(),
                         entry->setButton()->isDefault()});
        }
    }
    return rows;
}

// Gives every row a text as the operator would, so that changes show.
void typeIntoAll(const ParameterPages &params)
{
    // Afterwards each row holds "7" with its "Set" enabled, so a row that was cleared or reset by
    // mistake differs from the snapshot.
    for (const ParameterSheet *sheet : params.sheets()) {
        for (const QPointer<ParameterRow> &entry : sheet->entries())
            QTest::keyClicks(entry->valueEdit(), QStringLiteral("7"));
    }
}

} // namespace

// An answer routed to the sheets as the core routes it: only an answer to
// the read the cursor names, and with the counter of the read that was built
// (-2: whatever counter the frame carries), reaches its row.
bool route(ParameterPages &pages, const QByteArray &frame, quint32 cursor, int expectedCounter = -2)
{
    // The cast to quint8 keeps a counter byte of 0xFF at 255; as a signed char it would become -1,
    // the value that stands for no counter. An empty frame has no counter to take, so it gets that
    // -1.
    const int counter = expectedCounter == -2 ? (frame.isEmpty() ? -1 : quint8(frame.at(0))) : expectedCounter;
    if (!paramCounterMatches(frame, counter))
        return false;
    // The number of rows is asked for before the sheet is known to exist, so rowCount() has to
    // cope with an index outside the sheets, as with the cursor 0 or a cursor tag of 6.
    const std::optional<ParamAnswer> answer =
        paramAnswerFor(frame, cursor, pages.rowCount(paramCursorTag(cursor) - RequestTags::FirstSheetTag));
    if (!answer || !pages.rowAt(answer->sheetIndex, answer->entryIndex))
        return false;
    // An answer without a value still belongs to its row: an exception or a frame too short for
    // four data bytes marks the row as having no value, and the result is true all the same. False
    // therefore means that no row was touched.
    if (answer->value)
        pages.showValue(answer->sheetIndex, answer->entryIndex, paramValueText(*answer->value));
    else
        pages.showNoValue(answer->sheetIndex, answer->entryIndex);
    return true;
}

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for the slot of
// the same name, which then runs once for each table row. No state is kept between tests.
class TestParameterPages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void buildsSheets_data();
    void buildsSheets();
    void buildsRows();
    void fewerPages();
    void refusesBeyond127();
    void sheetAt();

    void showResponse_data();
    void showResponse();
    void ignoredResponse_data();
    void ignoredResponse();
    void responseCounter_data();
    void responseCounter();
    void colours();

    void readClick();
    void readClickFromOtherSender();
    void typingEnablesSet();
    void setRaisesRequest();
    void setWithoutHandler();
    void enterInTheValueEdit_data();
    void enterInTheValueEdit();
    void rowsOutliveParams();
};

void TestParameterPages::buildsSheets_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("labels");

    QTest::newRow("Standard") << 0 << QStringList{QStringLiteral("First value"), QStringLiteral("Second value")};
    QTest::newRow("Trigger") << 1
                             << QStringList{QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T3"),
                                            QStringLiteral("Gain"), QStringLiteral("T5")};
    QTest::newRow("Filling") << 2 << QStringList{QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("F3")};
    // A page whose caption has no block in the text still gets a sheet with its "Read" button,
    // only without rows.
    QTest::newRow("Mass Flow, no block") << 3 << QStringList{};
}

void TestParameterPages::buildsSheets()
{
    QFETCH(int, index);
    QFETCH(QStringList, labels);

    auto pages = makePages();
    // No delete is needed: the tab widget is the parent, as the next check confirms, and destroys
    // the object at the end of the test.
    auto *params = new ParameterPages(pages.get(), sampleLines());
    QCOMPARE(params->parent(), pages.get());
    QCOMPARE(params->pages().data(), pages.get());
    QCOMPARE(params->sheets().size(), 4);

    ParameterSheet *sheet = params->sheets().at(index);
    QCOMPARE(sheet->parent(), params);
    QCOMPARE(sheet->tag(), index + 2);
    QCOMPARE(sheet->page().data(), pages->widget(index));
    QVERIFY(sheet->readButton());
    QCOMPARE(sheet->readButton()->parentWidget(), pages->widget(index));
    QCOMPARE(sheet->readButton()->text(), QStringLiteral("Read"));
    QCOMPARE(sheet->readButton()->geometry(), QRect(8, 6, 75, 25));

    QCOMPARE(sheet->entries().size(), labels.size());
    for (int k = 0; k < labels.size(); ++k) {
        const ParameterRow *entry = sheet->entries().at(k);
        const int n = k + 1;
        QCOMPARE(entry->parentWidget(), pages->widget(index));
        QCOMPARE(entry->tag(), n);
        // Addresses go up in steps of 2, one step for each 32-bit value held in two 16-bit
        // registers. Tags count from 1, while k counts from 0.
        QCOMPARE(int(entry->address()), int(paramSheetBase(index)) + 2 * k);
        QCOMPARE(entry->nameLabel()->text(), labels.at(k));
        // Rows are 20 high and begin at y = 1 * 20 + 20 = 40, clear of the "Read" button, which
        // ends at 6 + 25 = 31.
        QCOMPARE(entry->geometry(), QRect(8, n * 20 + 20, kPageWidth - 16, 20));
    }
}

void TestParameterPages::buildsRows()
{
    auto pages = makePages();
    auto *params = new ParameterPages(pages.get(), sampleLines());
    const ParameterSheet *trigger = params->sheetAt(1);

    // The cases the sheets are known by: fifth of Trigger, first of Filling.
    QCOMPARE(int(trigger->entries().at(4)->address()), 0x2408);
    QCOMPARE(trigger->entries().at(4)->tag(), 5);
    // The bases do not follow the page order: Trigger, at index 1, starts at 0x2400 and Filling,
    // at index 2, at 0x2300. An address must come from paramSheetBase() and not from counting
    // sheets.
    QCOMPARE(int(params->sheetAt(2)->entries().at(0)->address()), 0x2300);

    const ParameterRow *entry = trigger->entries().at(3);
    QCOMPARE(entry->nameLabel()->pos(), QPoint(2, 3));
    QCOMPARE(entry->nameLabel()->parentWidget(), entry);
    // These positions are relative to the row and not to the page. The edit ends at 152 + 76 =
    // 228, exactly where the "Set" button begins.
    QCOMPARE(entry->valueEdit()->geometry(), QRect(152, 0, 76, 20));
    QCOMPARE(entry->setButton()->geometry(), QRect(228, 0, 57, 20));
    QCOMPARE(entry->setButton()->text(), QStringLiteral("Set"));
    QVERIFY(!entry->setButton()->isEnabled());
    QVERIFY(!entry->setButton()->isDefault());
    QVERIFY(entry->valueEdit()->text().isEmpty());
    QVERIFY(!entry->showsNoValue());
    // A fresh row is empty but not marked as having no value, so it has the normal edit colour;
    // the button colour is kept for rows that were answered without a value.
    QCOMPARE(entry->valueColour(), entry->palette().color(QPalette::Base));
}

// The pages decide how many sheets there are, not the text: with two pages the Filling block is
// read but gets no sheet, and asking for index 2 gives null.
void TestParameterPages::fewerPages()
{
    auto pages = makePages(2);
    auto *params = new ParameterPages(pages.get(), sampleLines());
    QCOMPARE(params->sheets().size(), 2);
    QCOMPARE(params->sheetAt(1)->entries().size(), 5);
    QVERIFY(!params->sheetAt(2));
}

// A sheet takes 127 items at most; the rest are refused and reported, while other sheets keep
// theirs. Filling stands before Standard in this text to show that the caption, not the order of
// the blocks, picks the page.
void TestParameterPages::refusesBeyond127()
{
    QStringList lines = {QStringLiteral("Sheet Filling"), QStringLiteral("item 'F1'"), QStringLiteral(""),
                         QStringLiteral("Sheet Standard")};
    for (int n = 1; n <= 130; ++n)
        lines.append(QStringLiteral("item 'P%1'").arg(n));

    auto pages = makePages();
    auto *params = new ParameterPages(pages.get(), lines);
    const ParameterSheet *standard = params->sheetAt(0);
    QCOMPARE(standard->entries().size(), ParamMaxEntries);
    QCOMPARE(standard->entries().last()->nameLabel()->text(), QStringLiteral("P127"));
    // The last accepted row has k = 126, so its address is 0x2100 + 2 * 126 = 0x21FC, still below
    // the next base, 0x2200.
    QCOMPARE(int(standard->entries().last()->address()), 0x21FC);
    QCOMPARE(params->sheetAt(2)->entries().size(), 1);

    // Header on line 4, so item n stands on line 4 + n.
    const QList<ConfigProblem> refused = params->refusedItems();
    QCOMPARE(refused.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(refused.at(i).lineNumber, 132 + i);
        QCOMPARE(refused.at(i).line, QStringLiteral("item 'P%1'").arg(128 + i));
        QVERIFY2(refused.at(i).message.contains(QStringLiteral("Standard")), qPrintable(refused.at(i).message));
    }
    // The three refusals are gathered into one line for the sheet with a range of line numbers, so
    // a long list does not flood the operator.
    const QStringList report = params->refusalReport();
    QCOMPARE(report.size(), 1);
    QVERIFY2(report.first().contains(QStringLiteral("Sheet Standard")), qPrintable(report.first()));
    QVERIFY2(report.first().contains(QStringLiteral("128")), qPrintable(report.first()));
    QVERIFY2(report.first().contains(QStringLiteral("132 to 134")), qPrintable(report.first()));

    // Exactly 127 is still a whole sheet.
    lines.removeLast();
    lines.removeLast();
    lines.removeLast();
    auto pages2 = makePages();
    auto *params2 = new ParameterPages(pages2.get(), lines);
    QCOMPARE(params2->sheetAt(0)->entries().size(), ParamMaxEntries);
    QVERIFY(params2->refusedItems().isEmpty());
    QVERIFY(params2->refusalReport().isEmpty());
}

// Indexes outside the sheets give null at both ends. The values are those that tags lead to when 2
// is subtracted: tag 6 gives 4, tag 1 gives -1 and tag 0, the idle cursor, gives -2.
void TestParameterPages::sheetAt()
{
    auto pages = makePages();
    auto *params = new ParameterPages(pages.get(), sampleLines());
    for (int i = 0; i < 4; ++i)
        QCOMPARE(params->sheetAt(i), params->sheets().at(i));
    QVERIFY(!params->sheetAt(4));
    QVERIFY(!params->sheetAt(-1));
    QVERIFY(!params->sheetAt(-2));
}

// A cursor holds the tag in its top byte and the address in its low 16 bits. 0x03002402 has tag 3,
// so sheet 1, and address 0x2402, so row (0x2402 - 0x2400) / 2 = 1. The value is read as a signed
// 32-bit number, high byte first, from the frame's bytes 9 to 12.
void TestParameterPages::showResponse_data()
{
    QTest::addColumn<quint32>("cursor");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("noValue");

    QTest::newRow("256") << quint32(0x02002100) << answer(0, 2, QByteArray::fromHex("00000100")) << 0 << 0 << "256"
                         << false;
    QTest::newRow("-2") << quint32(0x03002402) << answer(9, 3, QByteArray::fromHex("FFFFFFFE")) << 1 << 1 << "-2"
                        << false;
    QTest::newRow("smallest") << quint32(0x03002408) << answer(0, 3, QByteArray::fromHex("80000000")) << 1 << 4
                              << "-2147483648" << false;
    QTest::newRow("largest") << quint32(0x04002304) << answer(0, 4, QByteArray::fromHex("7FFFFFFF")) << 2 << 2
                             << "2147483647" << false;
    // The four bytes 000001F4 give 500; the fifth data byte, AA, is left over and must not shift
    // or spoil the value.
    QTest::newRow("14 bytes use 9..12") << quint32(0x04002302) << answer(0, 4, QByteArray::fromHex("000001F4AA")) << 2
                                        << 1 << "500" << false;
    // Neither the function code nor the byte count is looked at.
    QTest::newRow("odd function code") << quint32(0x02002102) << QByteArray::fromHex("0002000000070503FF00000010") << 0
                                       << 1 << "16" << false;
    QTest::newRow("exception") << quint32(0x03002404) << exceptionAnswer(0, 3) << 1 << 2 << QString() << true;
    // Three data bytes end the frame at index 11, one byte short of a value. The row is still the
    // right one, so it shows no value instead of keeping its old text.
    QTest::newRow("12 bytes") << quint32(0x02002100) << answer(0, 2, QByteArray::fromHex("000001")) << 0 << 0
                              << QString() << true;
}

void TestParameterPages::showResponse()
{
    QFETCH(quint32, cursor);
    QFETCH(QByteArray, frame);
    QFETCH(int, sheet);
    QFETCH(int, entry);
    QFETCH(QString, text);
    QFETCH(bool, noValue);

    auto pages = makePages();
    auto *params = new ParameterPages(pages.get(), sampleLines());
    typeIntoAll(*params);
    QList<RowState> expected = snapshot(*params);

    QVERIFY(route(*params, frame, cursor));

    // Only the named row changes; its "Set" is quiet again.
    int flat = entry;
    // Turns sheet and row into the flat index of snapshot(): sheet 2, row 1 becomes 1 + 2 + 5 = 8.
    for (int s = 0; s < sheet; ++s)
        flat += params->sheets().at(s)->entries().size();
    expected[flat] = RowState{text, noValue, false, false};
    QCOMPARE(snapshot(*params), expected);
    const ParameterRow *row = params->sheetAt(sheet)->entries().at(entry);
    // The colour is looked up in the row's own palette, so the check holds under any desktop
    // theme.
    const QPalette::ColorRole role = noValue ? QPalette::Button : QPalette::Base;
    QCOMPARE(row->valueColour(), row->palette().color(role));
}

// Each case has to leave all rows alone, whether because the frame does not fit the cursor or
// because the cursor names a row that is not there.
void TestParameterPages::ignoredResponse_data()
{
    QTest::addColumn<quint32>("cursor");
    QTest::addColumn<QByteArray>("frame");

    const QByteArray data = QByteArray::fromHex("00000100");
    QTest::newRow("tag 3, cursor tag 2") << quint32(0x02002100) << answer(0, 3, data);
    QTest::newRow("tag 2, cursor idle") << quint32(0) << answer(0, 2, data);
    QTest::newRow("poll answer") << quint32(0x02002100) << answer(0, 1, data);
    QTest::newRow("write answer") << quint32(0x02002100) << answer(0, 153, data);
    // Address 0x2104 is row (0x2104 - 0x2100) / 2 = 2, one past the two rows of Standard, so this
    // catches a limit that is off by one.
    QTest::newRow("index equals count") << quint32(0x02002104) << answer(0, 2, data);
    // 0xFE / 2 = 127, far beyond the three rows of Filling.
    QTest::newRow("index beyond count") << quint32(0x040023FE) << answer(0, 4, data);
    QTest::newRow("sheet without rows") << quint32(0x05002500) << answer(0, 5, data);
    QTest::newRow("exception to no row") << quint32(0x05002500) << exceptionAnswer(0, 5);
    QTest::newRow("tag beyond sheets") << quint32(0x06002600) << answer(0, 6, data);
    // Frame and cursor agree on tag 1 here, so comparing the tags is not enough: the tag must also
    // belong to a sheet.
    QTest::newRow("tag below sheets") << quint32(0x01002100) << answer(0, 1, data);
    // The single byte equals the wanted tag but sits in the place of the counter; a frame this
    // short has no tag at all.
    QTest::newRow("one byte") << quint32(0x02002100) << QByteArray(1, '\x02');
    QTest::newRow("empty") << quint32(0x02002100) << QByteArray();
}

void TestParameterPages::ignoredResponse()
{
    QFETCH(quint32, cursor);
    QFETCH(QByteArray, frame);

    auto pages = makePages();
    auto *params = new ParameterPages(pages.get(), sampleLines());
    typeIntoAll(*params);
    const QList<RowState> before = snapshot(*params);

    QVERIFY(!route(*params, frame, cursor));
    QCOMPARE(snapshot(*params), before);
}

// The cases at the edges guard the comparison of a byte with an int, where a conversion on either
// side could make unequal counters look equal.
void TestParameterPages::responseCounter_data()
{
    QTest::addColumn<int>("frameCounter");
    QTest::addColumn<int>("expectedCounter");
    QTest::addColumn<bool>("matches");

    QTest::newRow("same") << 7 << 7 << true;
    QTest::newRow("zero") << 0 << 0 << true;
    QTest::newRow("255") << 255 << 255 << true;
    QTest::newRow("earlier read") << 6 << 7 << false;
    QTest::newRow("later read") << 8 << 7 << false;
    // With no frame built for the read in progress no answer can be its own.
    QTest::newRow("nothing built") << 0 << -1 << false;
    // Read as a signed char, the byte 0xFF would be -1 and match the mark for nothing built.
    QTest::newRow("nothing built, 255") << 255 << -1 << false;
    // 256 cut down to 8 bits would be 0 and match, so the expected counter must be compared at
    // full width.
    QTest::newRow("out of range") << 0 << 256 << false;
}

void TestParameterPages::responseCounter()
{
    QFETCH(int, frameCounter);
    QFETCH(int, expectedCounter);
    QFETCH(bool, matches);

    auto pages = makePages();
    auto *params = new ParameterPages(pages.get(), sampleLines());
    typeIntoAll(*params);
    const ParameterRow *row = params->sheetAt(2)->entries().at(1);
    // The tag 4 and the data 0x2A, which is 42, fit the cursor 0x04002302, so the counter alone
    // decides whether this answer is shown.
    const QByteArray frame = answer(quint8(frameCounter), 4, QByteArray::fromHex("0000002A"));

    QCOMPARE(route(*params, frame, 0x04002302, expectedCounter), matches);
    QCOMPARE(row->valueEdit()->text(), matches ? QStringLiteral("42") : QStringLiteral("7"));

    // The counter is a further condition, never a replacement for the tag.
    const QByteArray wrongTag = answer(quint8(frameCounter), 3, QByteArray::fromHex("00000001"));
    // The cursor wants tag 4 and this frame has tag 3, so it is refused even in the table rows
    // where the counter matches.
    QVERIFY(!route(*params, wrongTag, 0x04002302, expectedCounter));
}

void TestParameterPages::colours()
{
    auto pages = makePages();
    auto *params = new ParameterPages(pages.get(), sampleLines());
    ParameterSheet *sheet = params->sheetAt(0);
    const ParameterRow *row = sheet->entries().at(0);
    const QColor window = row->valueColour();
    const QColor face = row->palette().color(QPalette::Button);
    // If the palette had the same colour for both roles, the comparisons below would pass without
    // proving anything.
    QVERIFY(window != face);

    QVERIFY(route(*params, exceptionAnswer(0, 2), 0x02002100));
    QVERIFY(row->showsNoValue());
    QCOMPARE(row->valueColour(), face);

    // "Read" empties the row and keeps the colour.
    params->onReadClicked(sheet->readButton());
    QVERIFY(row->showsNoValue());
    QCOMPARE(row->valueColour(), face);

    // Only an answer with a value takes the mark away and brings the normal colour back.
    QVERIFY(route(*params, answer(0, 2, QByteArray::fromHex("00000003")), 0x02002100));
    QVERIFY(!row->showsNoValue());
    QCOMPARE(row->valueColour(), window);
    QCOMPARE(row->valueEdit()->text(), QStringLiteral("3"));
}

void TestParameterPages::readClick()
{
    auto pages = makePages();
    auto *params = new ParameterPages(pages.get(), sampleLines());
    QList<QObject *> senders;
    params->setOnRequest([&senders](QObject *sender) { senders.append(sender); });
    typeIntoAll(*params);
    // Puts the first row of Trigger into the no-value state before the click, to see that "Read"
    // clears texts but not this mark.
    QVERIFY(route(*params, exceptionAnswer(0, 3), 0x03002400));
    QList<RowState> expected = snapshot(*params);

    ParameterSheet *trigger = params->sheetAt(1);
    trigger->readButton()->click();

    // The handler receives the sheet and not the button that was pressed, so it can tell which
    // sheet to read.
    QCOMPARE(senders, QList<QObject *>{trigger});
    // Standard's two rows come first; Trigger's five follow; Filling untouched.
    for (int i = 2; i < 7; ++i)
        expected[i] = RowState{QString(), i == 2, false, false};
    QCOMPARE(snapshot(*params), expected);
}

void TestParameterPages::readClickFromOtherSender()
{
    auto pages = makePages();
    auto *params = new ParameterPages(pages.get(), sampleLines());
    int requests = 0;
    params->setOnRequest([&requests](QObject *) { ++requests; });
    typeIntoAll(*params);
    const QList<RowState> before = snapshot(*params);

    // The slot acts only on a sender that is the "Read" button of one of its sheets. A button of
    // another kind and a null sender both end without a request and without clearing a row.
    params->onReadClicked(params->sheetAt(0)->entries().at(0)->setButton());
    params->onReadClicked(nullptr);
    QCOMPARE(requests, 0);
    QCOMPARE(snapshot(*params), before);
}

void TestParameterPages::typingEnablesSet()
{
    auto pages = makePages();
    auto *params = new ParameterPages(pages.get(), sampleLines());
    const ParameterRow *row = params->sheetAt(2)->entries().at(2);
    QVERIFY(!row->setButton()->isEnabled());

    QTest::keyClicks(row->valueEdit(), QStringLiteral("-5"));
    QVERIFY(row->setButton()->isEnabled());
    QVERIFY(row->setButton()->isDefault());
    // A neighbour stays as it was.
    QVERIFY(!params->sheetAt(2)->entries().at(1)->setButton()->isEnabled());
}

void TestParameterPages::setRaisesRequest()
{
    auto pages = makePages();
    auto *params = new ParameterPages(pages.get(), sampleLines());
    ParameterRow *row = params->sheetAt(1)->entries().at(3);
    QList<QObject *> senders;
    bool enabledDuringRequest = false;
    params->setOnRequest([&](QObject *sender) {
        senders.append(sender);
        // Notes the button's state while the handler runs: the request goes out first and "Set" is
        // disabled only after the handler returns.
        enabledDuringRequest = row->setButton()->isEnabled();
    });

    // The row passes on text that is not a number and keeps it, so whoever handles the request has
    // to check the text.
    QTest::keyClicks(row->valueEdit(), QStringLiteral("abc"));
    row->setButton()->click();

    QCOMPARE(senders, QList<QObject *>{row});
    QVERIFY(enabledDuringRequest);
    QVERIFY(!row->setButton()->isEnabled());
    QVERIFY(!row->setButton()->isDefault());
    QCOMPARE(row->valueEdit()->text(), QStringLiteral("abc"));

    // Disabled again, a further click has nothing to say.
    row->setButton()->click();
    QCOMPARE(senders.size(), 1);
}

// Without setOnRequest() there is nobody to call; the click must neither fail nor leave "Set"
// enabled.
void TestParameterPages::setWithoutHandler()
{
    auto pages = makePages();
    auto *params = new ParameterPages(pages.get(), sampleLines());
    ParameterRow *row = params->sheetAt(0)->entries().at(1);
    QTest::keyClicks(row->valueEdit(), QStringLiteral("1"));
    row->setButton()->click();
    QVERIFY(!row->setButton()->isEnabled());
    QVERIFY(!row->setButton()->isDefault());
}

void TestParameterPages::enterInTheValueEdit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("requests");
    QTest::newRow("Return after an edit") << QStringLiteral("-2") << int(Qt::Key_Return) << 1;
    QTest::newRow("keypad Enter after an edit") << QStringLiteral("12") << int(Qt::Key_Enter) << 1;
    // Without an edit there is no default button to answer.
    QTest::newRow("Return without an edit") << QString() << int(Qt::Key_Return) << 0;
}

// The key goes to the edit and not to the button. These pages stand in no QDialog, which would
// press its default button by itself, so the press has to come from the parameter widgets.
void TestParameterPages::enterInTheValueEdit()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(int, requests);
    auto pages = makePages();
    auto *params = new ParameterPages(pages.get(), sampleLines());
    ParameterRow *row = params->sheetAt(1)->entries().at(1);
    QList<QObject *> senders;
    params->setOnRequest([&](QObject *sender) { senders.append(sender); });

    QTest::keyClicks(row->valueEdit(), typed);
    QTest::keyClick(row->valueEdit(), Qt::Key(key));
    QCOMPARE(senders.size(), requests);
    if (requests)
        QCOMPARE(senders.first(), row);
    QVERIFY(!row->setButton()->isEnabled());
    // A second Enter finds the button quiet again.
    QTest::keyClick(row->valueEdit(), Qt::Key(key));
    QCOMPARE(senders.size(), requests);
}

// Rows and buttons belong to the tab pages, so they live on after ParameterPages is deleted. Their
// clicks must then reach no handler, and "Set" must still go quiet without it.
void TestParameterPages::rowsOutliveParams()
{
    auto pages = makePages();
    auto *params = new ParameterPages(pages.get(), sampleLines());
    int requests = 0;
    params->setOnRequest([&requests](QObject *) { ++requests; });
    QPointer<ParameterRow> row = params->sheetAt(0)->entries().at(0);
    QPointer<QPushButton> read = params->sheetAt(0)->readButton();

    delete params;
    // A QPointer turns null when its object is deleted, so these two checks show that the widgets
    // survived.
    QVERIFY(row);
    QVERIFY(read);
    QTest::keyClicks(row->valueEdit(), QStringLiteral("1"));
    row->setButton()->click();
    read->click();
    QCOMPARE(requests, 0);
    QVERIFY(!row->setButton()->isEnabled());
}

QTEST_MAIN(TestParameterPages)
#include "tst_parameterpages.moc"
