// Runs the programs' application object with handlers that throw, for the tests of
// TLibApplication::notify.
//   application_probe [log]
//   application_probe texts
// Each exception must be caught and reported: by the message box (answered
// through the test hook) or, with "log", by the exception logger. The probe prints
// one line per report, "BOX|<caption>|<text>|<answered>" or
// "LOG|<class>|<message>", then "alive" when the event loop went on after both.
// "texts" prints the captions of Qt's own Cancel and Save buttons, "TEXT|<cancel>|<save>",
// as the application object leaves them.
#include "core/library/visual/application.h"
#include "core/library/visual/modal_hook.h"
#include "core/runtime/exception.h"

#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <stdexcept>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TLibApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Sonda"));
    if (argc > 1 && QByteArray(argv[1]) == "texts") {
        const QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
        std::printf("TEXT|%s|%s\n", qUtf8Printable(buttons.button(QDialogButtonBox::Cancel)->text()),
            qUtf8Printable(buttons.button(QDialogButtonBox::Save)->text()));
        return 0;
    }
    const bool logMode = argc > 1 && QByteArray(argv[1]) == "log";
    int logged = 0;
    if (logMode) {
        TLibApplication::SetExceptionLogger([&logged](const QString& className, const QString& message) {
            std::printf("LOG|%s|%s\n", qUtf8Printable(className), qUtf8Printable(message));
            std::fflush(stdout);
            ++logged;
        });
    }
    TLibModalHook::SetEnabled(true);
    TLibModalHook::PushButton(QStringLiteral("OK"));
    TLibModalHook::PushButton(QStringLiteral("OK"));

    QPushButton button(QStringLiteral("Falhar"));
    button.resize(100, 30);
    QObject::connect(&button, &QPushButton::clicked, [] { throw Exception(QStringLiteral("falha no botão")); });
    button.show();

    // A real click: press and release through the application object.
    QTimer::singleShot(0, &button, [&button] {
        const QPointF at(50, 15);
        QMouseEvent press(
            QEvent::MouseButtonPress, at, button.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &press);
        QMouseEvent release(
            QEvent::MouseButtonRelease, at, button.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &release);
    });
    QTimer::singleShot(10, &app, [] { throw std::runtime_error("falha no timer"); });

    const QDeadlineTimer deadline(15000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        const int reports = logMode ? logged : static_cast<int>(TLibModalHook::Shown().size());
        if (reports < 2 && !deadline.hasExpired())
            return;
        poll.stop();
        for (const TModalRecord& record : TLibModalHook::Shown())
            std::printf(
                "BOX|%s|%s|%d\n", qUtf8Printable(record.Caption), qUtf8Printable(record.Text), record.Answered ? 1 : 0);
        std::printf("alive\n");
        std::fflush(stdout);
        app.quit();
    });
    poll.start(20);
    return app.exec();
}
