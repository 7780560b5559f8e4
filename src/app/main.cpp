#include "app/commandline.h"
#include "app/displaycheck.h"
#include "app/mainform.h"
#include "app/units.h"
#include "platform/messagebox.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLineRequest request = parseCommandLine(arguments, QStringLiteral(KORVANE_VERSION));
    switch (request.action) {
    case CommandLineRequest::Action::ShowHelp:
    case CommandLineRequest::Action::ShowVersion: std::fputs(request.text.toLocal8Bit().constData(), stdout); return 0;
    case CommandLineRequest::Action::Refuse: std::fputs(request.text.toLocal8Bit().constData(), stderr); return 2;
    case CommandLineRequest::Action::Run: break;
    }
    if (displayMissing(requestedPlatforms(arguments, qEnvironmentVariable("QT_QPA_PLATFORM")),
                       !qEnvironmentVariableIsEmpty("DISPLAY"), !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))) {
        std::fprintf(stderr,
                     "korvane: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                     "Run it on a desktop, or under a virtual display, for example:\n"
                     "    xvfb-run -a %s\n",
                     argv[0]);
        return 2;
    }

    // Every answer repaints a few small fields. Through X shared memory each
    // such repaint first waits for the server to have read the one before;
    // sent with the request itself it does not wait, and a poll costs about a
    // quarter less. Qt reads the variable once, when it connects to the
    // display; whoever sets it has decided already.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    QApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));

    KorvaneUnits units;
    QString error;
    if (!units.start(&error)) {
        std::fprintf(stderr, "korvane: %s\n", qPrintable(error));
        MessageBox(QStringLiteral("Korvane"), error, MessageBoxRequest::Icon::Critical);
        return 1;
    }

    int result = 0;
    {
        TMainForm form;
        form.show();
        // One report for everything start-up met, once the window is up.
        QTimer::singleShot(0, &form, [&form] { form.reportStartupProblems(); });
        result = QApplication::exec();
    }
    units.stop();
    return result;
}
