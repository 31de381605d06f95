#include "app/batchrun.h"
#include "app/mainwindow.h"
#include "app/workspace.h"
#include "batch/commandline.h"
#include "drawing/evolvestatusbar.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

QtMessageHandler defaultHandler = nullptr;

// Without a display the platform plugin remarks on every window the batch run paints off
// screen ("This plugin does not support propagateSizeHints()"): nothing a user can act on.
void quietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg && message.startsWith(QLatin1String("This plugin does not support")))
        return;
    defaultHandler(type, context, message);
}

} // namespace

int main(int argc, char* argv[]) {
    // The batch mode, the help and the version need no display.
    if (CommandLine::needsNoDisplay(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        defaultHandler = qInstallMessageHandler(quietPlatform);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Strukta");
    QApplication::setOrganizationName("Northfold");
    QApplication::setApplicationVersion(STRUKTA_VERSION);

    const CommandLine::Options options = CommandLine::parse(QCoreApplication::arguments());
    if (options.exitCode >= 0) {
        std::fprintf(options.exitCode == 0 ? stdout : stderr, "%s%s\n",
                     options.exitCode == 0 ? "" : "strukta: ", qPrintable(options.message));
        return options.exitCode;
    }
    if (options.batch)
        return BatchRun::run(options);

    // The window's engine runs in the workspace named on the command line, else in one this
    // program claims: the user's, or one of its own beside it while another Strukta holds that.
    // Every start installs a fresh engine there, where the engine runs.
    QString error;
    if (!options.workspace.isEmpty() && !Workspace::use(options.workspace, &error)) {
        std::fprintf(stderr, "strukta: %s\n", qPrintable(error));
        return 1;
    }
    Workspace workspace;
    const bool engineInstalled = (!options.workspace.isEmpty() || workspace.claim(&error)) &&
                                 Workspace::prepare(QCoreApplication::applicationDirPath(), &error);

    Strukta window;
    if (workspace.isSubstitute())
        window.evolveStatusBar()->showWorkspace(
            QObject::tr("Workspace %1 (another Strukta uses %2)")
                .arg(Workspace::directory(), Workspace::defaultDirectory()));
    window.show();
    if (!engineInstalled)
        QMessageBox::warning(&window, QObject::tr("Strukta"),
                             QObject::tr("%1\nAnalyses and optimizations cannot run until the "
                                         "engine is in the workspace %2.")
                                 .arg(error, Workspace::directory()));
    // A project named on the command line opens at start; one that cannot be read is reported
    // and the workbench starts empty.
    if (!options.project.isEmpty())
        window.openProject(options.project);
    return app.exec();
}
