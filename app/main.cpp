// The Pictavor desktop program.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStyleFactory>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/memory_tuning.h"
#include "resources/artwork.h"
#include "ui/main_frame.h"
#include "ui/translations.h"

namespace {

constexpr char kUsage[] =
    "Usage: pictavor [--full] [FOLDER]\n"
    "Converts every image of a folder into another folder, in a window.\n"
    "FOLDER is shown as the source folder. Qt's own options (-style, -platform,\n"
    "-session, ...) are taken too.\n"
    "\n"
    "  --full       show every settings panel (renaming, resizing, effects)\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "To convert without a window or a display, use pictavor-convert\n"
    "(see pictavor-convert --help).\n";

constexpr char kNoDisplay[] =
    "pictavor: no display is available, so the window cannot open.\n"
    "To convert without a display, use pictavor-convert (see pictavor-convert --help).\n";

struct Options {
    bool full = PICTAVOR_FULL_EDITION != 0;
    bool help = false;
    bool version = false;
    const char* folder = nullptr;
    const char* unknown = nullptr;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--full") {
            options.full = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument.empty() || argument[0] != '-') {
            if (options.folder == nullptr) {
                options.folder = argv[i];
            } else if (options.unknown == nullptr) {
                options.unknown = argv[i];
            }
        } else if (options.unknown == nullptr) {
            options.unknown = argv[i];
        }
    }
    return options;
}

// True when the command line names a style (Qt takes it out of argv).
bool StyleGiven(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        for (std::string_view option : {"-style", "--style"}) {
            if (argument == option || argument.starts_with(std::string(option) + "=")) {
                return true;
            }
        }
    }
    return false;
}

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// Qt ends the process when no platform plugin can start (no display, or one
// that refuses the connection); say why in our words before it does.
void ReportFatalMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fputs(kNoDisplay, stderr);
        std::_Exit(1);
    }
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

int signalPipe[2] = {-1, -1};

void PassSignalToEventLoop(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// A hang-up (the session ends) or a termination request closes the window as
// its close button does, so the settings and the window placement are saved.
// The handler only writes to a pipe; the event loop reads it and closes.
void CloseOnHangUp(pictavor::CMainFrame& window) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        window.CloseWithoutAsking();
    });
    struct sigaction action {};
    action.sa_handler = PassSignalToEventLoop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGHUP, SIGTERM}) {
        struct sigaction current {};
        // A signal ignored from the start (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            ::sigaction(signal, &action, nullptr);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    pictavor::KeepPictureMemoryBetweenFiles();
    // A file over the size limit fails its save like a full disk instead of
    // killing the program.
    ::signal(SIGXFSZ, SIG_IGN);
    // Help and version answer without a display; other arguments are judged
    // once Qt has taken its own out.
    const Options early = ParseOptions(argc, argv);
    const bool styleGiven = StyleGiven(argc, argv);
    if (early.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (early.version) {
        std::printf("pictavor %s\n", PICTAVOR_VERSION);
        return 0;
    }
    if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
        std::fputs(kNoDisplay, stderr);
        return 1;
    }

    qInstallMessageHandler(ReportFatalMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(nullptr);
    const Options ours = ParseOptions(argc, argv);
    if (ours.unknown != nullptr) {
        std::fprintf(stderr, "pictavor: unknown argument '%s'\n\n%s", ours.unknown, kUsage);
        return 2;
    }
    // The window speaks the user's language where we ship it, else English.
    pictavor::InstallTranslations(QLocale::system());
    QApplication::setApplicationName(QStringLiteral("Pictavor"));
    QApplication::setOrganizationName(QStringLiteral("Brenholt"));
    QApplication::setApplicationVersion(QStringLiteral(PICTAVOR_VERSION));
    // Wayland compositors find the desktop entry, and so the icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.brenholt.pictavor"));
    // Fusion draws the same on every desktop and honours the bar colour; a
    // style the user asks for with -style wins.
    if (!styleGiven) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    QApplication::setWindowIcon(pictavor::LoadIconResource(pictavor::kIconApplication));

    pictavor::CMainFrame frame(u"Pictavor", ours.full);
    frame.OnCreate();
    if (ours.folder != nullptr) {
        const QString folder = QFileInfo(QString::fromLocal8Bit(ours.folder)).absoluteFilePath();
        frame.ShowSourceFolder(folder.toStdU16String());
    }
    frame.ShowWithPlacement();
    CloseOnHangUp(frame);
    app.exec();
    return 0;
}
