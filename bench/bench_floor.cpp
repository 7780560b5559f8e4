// The least a Qt widget program spends per poll under X, as a yardstick for
// the program's own figure: it polls the simulator as the program does (one
// read of module 0 every 50 ms, the next only once the answer is in) and
// shows each answer in one way, chosen by KORVANE_FLOOR:
//   four   what the program shows per answer, in plain widgets: gross, net
//          and the answer count in read-only line edits on a tab page, and
//          the counters "TxC=n RxC=m" in a label on a status bar (default)
//   none   nothing is repainted
//   fill   an opaque widget of a value field's size is filled anew
//   text   the same widget draws the answer count as text
//   edit   a read-only line edit on a tab page shows the answer count
// bench/compare.sh runs it beside the program (give it as the build).
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

class OpaqueField : public QWidget
{
public:
    OpaqueField(QWidget *parent, bool withText)
        : QWidget(parent)
        , m_withText(withText)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void show(const QString &text)
    {
        m_text = text;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().base());
        if (m_withText)
            painter.drawText(rect().adjusted(4, 0, 0, 0), Qt::AlignVCenter, m_text);
    }

private:
    bool m_withText;
    QString m_text;
};

QLineEdit *valueEdit(QWidget *page, const QRect &place)
{
    auto *edit = new QLineEdit(page);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setGeometry(place);
    return edit;
}

// A new text only: the same text again would be laid out and painted anew.
void showText(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

// The signed 32-bit value of two registers, high word first, from offset
// (bytes after the answer's byte count).
qint32 registerPair(const QByteArray &answer, int offset)
{
    const int at = 9 + offset;
    if (answer.size() < at + 4)
        return 0;
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(answer.at(at + i));
    return qint32(value);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString mode = qEnvironmentVariable("KORVANE_FLOOR", u"four"_s);
    if (!QStringList{u"four"_s, u"none"_s, u"fill"_s, u"text"_s, u"edit"_s}.contains(mode)) {
        std::fprintf(stderr, "KORVANE_FLOOR is four, none, fill, text or edit\n");
        return 2;
    }
    const bool four = mode == "four"_L1;

    QMainWindow window;
    auto *tabs = new QTabWidget;
    window.setCentralWidget(tabs);
    auto *page = new QWidget;
    tabs->addTab(page, u"Velk Data"_s);
    QLineEdit *edit = valueEdit(page, QRect(32, 53, 81, 21));
    auto *field = new OpaqueField(page, mode == "text"_L1);
    field->setGeometry(32, 93, 81, 21);
    QLineEdit *gross = nullptr;
    QLineEdit *net = nullptr;
    QLabel *counters = nullptr;
    if (four) {
        // The answer count takes the place of the single edit; the fill
        // widget is not wanted.
        delete field;
        field = nullptr;
        gross = valueEdit(page, QRect(32, 13, 81, 21));
        net = valueEdit(page, QRect(32, 93, 81, 21));
        counters = new QLabel;
        window.statusBar()->addPermanentWidget(counters);
        window.resize(962, 680);
    } else {
        window.resize(617, 585);
    }
    window.show();

    QTcpSocket socket;
    QTimer clock;
    clock.setTimerType(Qt::PreciseTimer);
    quint16 counter = 0;
    qint64 answers = 0;
    bool waiting = false;
    QObject::connect(&clock, &QTimer::timeout, [&] {
        if (waiting)
            return;
        // Read input registers 0x3300, five of them, unit 255.
        const char request[] = {char(counter >> 8), char(counter & 0xFF), 0, 0, 0, 6, char(0xFF), 4, 0x33, 0, 0, 5};
        ++counter;
        socket.write(request, sizeof request);
        socket.flush();
        waiting = true;
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        const QByteArray answer = socket.readAll();
        waiting = false;
        const QString text = QString::number(++answers);
        if (four) {
            showText(gross, QString::number(registerPair(answer, 0)));
            showText(net, QString::number(registerPair(answer, 4)));
            showText(edit, text);
            counters->setText(u"TxC=%1 RxC=%2"_s.arg(counter).arg(answers));
        } else if (mode == "edit"_L1) {
            edit->setText(text);
        } else if (mode != "none"_L1) {
            field->show(text);
        }
    });
    QObject::connect(&socket, &QTcpSocket::connected, &clock, [&clock] { clock.start(50); });
    const quint16 port = quint16(qEnvironmentVariableIntValue("KORVANE_GATEWAY_PORT"));
    socket.connectToHost(u"127.0.0.1"_s, port ? port : 502);
    return QApplication::exec();
}
