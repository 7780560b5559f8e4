// The least a Qt widget program spends per poll under X, as a yardstick for
// the program's own figure: it polls the simulator as the program does (one
// read of module 0 every 50 ms, the next only once the answer is in) and
// shows each answer in one way, chosen by KORVANE_FLOOR:
//   none   nothing is repainted
//   fill   an opaque widget of a value field's size is filled anew
//   text   the same widget draws the answer count as text
//   edit   a read-only line edit on a tab page shows the answer count
// bench/compare.sh runs it beside the program (give it as the build).
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString mode = qEnvironmentVariable("KORVANE_FLOOR", QStringLiteral("edit"));
    if (!QStringList{"none", "fill", "text", "edit"}.contains(mode)) {
        std::fprintf(stderr, "KORVANE_FLOOR is none, fill, text or edit\n");
        return 2;
    }

    QTabWidget window;
    auto *page = new QWidget;
    window.addTab(page, QStringLiteral("Velk Data"));
    auto *edit = new QLineEdit(page);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setGeometry(32, 53, 81, 21);
    auto *field = new OpaqueField(page, mode == QLatin1String("text"));
    field->setGeometry(32, 93, 81, 21);
    window.resize(617, 585);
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
        waiting = true;
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        socket.readAll();
        waiting = false;
        const QString text = QString::number(++answers);
        if (mode == QLatin1String("edit"))
            edit->setText(text);
        else if (mode != QLatin1String("none"))
            field->show(text);
    });
    QObject::connect(&socket, &QTcpSocket::connected, &clock, [&clock] { clock.start(50); });
    const quint16 port = quint16(qEnvironmentVariableIntValue("KORVANE_GATEWAY_PORT"));
    socket.connectToHost(QStringLiteral("127.0.0.1"), port ? port : 502);
    return QApplication::exec();
}
