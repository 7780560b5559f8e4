#include "app/application.h"
#include "core/platform/unixsignals.h"
#include "core/startup/commandline.h"
#include "core/startup/displaycheck.h"
#include "gui/automation/automation.h"
#include "gui/mainwindow.h"
#include "gui/platform/messagebox.h"
#include "gui/trafficlog.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <csignal>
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

    // A logout, Ctrl+C or kill ends the program as File > Exit does, so that
    // the shut-down below still runs and the link writes the address back.
    // Made before the application and gone after it: a signal during its
    // shut-down waits in the pipe instead of cutting it short.
    QPointer<MainWindow> mainForm;
    bool closing = false;
    platform::UnixSignals unixSignals({SIGTERM, SIGINT, SIGHUP});
    if (!unixSignals.errorString().isEmpty())
        std::fprintf(stderr, "korvane: %s\n", qPrintable(unixSignals.errorString()));
    QObject::connect(&unixSignals, &platform::UnixSignals::received, &app, [&mainForm, &closing](int) {
        // One is enough; more while the window closes change nothing.
        if (closing)
            return;
        if (mainForm) {
            closing = true;
            mainForm->exitWithoutAsking();
            // Ends every loop, a message box's too: the window alone closing
            // leaves the program waiting for whoever is to answer the box.
            QCoreApplication::exit(0);
        } else if (QWidget *box = QApplication::activeModalWidget()) {
            // The box that says why the program cannot start; it ends after it.
            closing = true;
            box->close();
        }
        // With neither, the window has gone and the shut-down runs already.
    });

    Application application;
    QString error;
    if (!application.start(&error)) {
        std::fprintf(stderr, "korvane: %s\n", qPrintable(error));
        showMessageBox(QStringLiteral("Korvane"), error, MessageBoxRequest::Icon::Critical);
        return 1;
    }

    int result = 0;
    {
        MainWindow *window = application.mainWindow();
        mainForm = window;
        window->show();
        if (!request.recordLogPath.isEmpty()) {
            // From the start: what the log shows already (the first
            // connection attempt) goes to the file too. A file that cannot be
            // written is said in a box, and the program runs on without it.
            TrafficLog *log = window->trafficLog();
            log->setIncludePolls(request.recordPolls);
            log->startRecording(request.recordLogPath, TrafficLog::WithShownLines);
        }
        // Tests drive the running program through it; off unless asked for.
        Automation automation;
        QString automationError;
        if (!automation.listenFromEnvironment(&automationError))
            std::fprintf(stderr, "korvane: automation: %s\n", qPrintable(automationError));
        // One report for everything start-up met, once the window is up.
        QTimer::singleShot(0, window, [window] { window->reportStartupProblems(); });
        result = QApplication::exec();
    }
    application.stop();
    return result;
}
