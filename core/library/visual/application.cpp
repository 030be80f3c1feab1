#include "core/library/visual/application.h"

#include "core/library/service/forms/dinamico.h"
#include "core/library/thread/thread.h"
#include "core/library/visual/file_dialog.h"
#include "core/library/visual/mensagem.h"
#include "core/runtime/desktop.h"
#include "core/runtime/exception.h"
#include "core/runtime/secrets.h"
#include "core/runtime/user_message.h"

#include <QClipboard>
#include <QLibraryInfo>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <cstdlib>
#include <cxxabi.h>
#include <deque>
#include <memory>
#include <typeinfo>

namespace {

QMutex gLock;
TLibApplication::TExceptionLogger gLogger;
std::deque<QString> gPending;
bool gShowing = false;
QPointer<QWidget> gMainForm;
std::unique_ptr<QTranslator> gQtTranslator;

void ShowPending()
{
    if (gShowing)
        return; // the box being shown goes on with the rest when it closes
    gShowing = true;
    for (;;) {
        QString message;
        {
            QMutexLocker lock(&gLock);
            if (gPending.empty())
                break;
            message = gPending.front();
            gPending.pop_front();
        }
        try {
            TLibMensagem::Execute(message, QGuiApplication::applicationDisplayName(), 0, 16);
        } catch (const std::exception& e) {
            qCritical("Could not show the error \"%s\": %s", qUtf8Printable(TSecrets::Mask(message)), e.what());
        }
    }
    gShowing = false;
}

} // namespace

TLibApplication::TLibApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    InstallDesktopHooks();
    InstallQtTranslations();
    TSecrets::MaskQtMessages(true);
}

TLibApplication::~TLibApplication()
{
    TSecrets::MaskQtMessages(false);
    RemoveQtTranslations();
    RemoveDesktopHooks();
}

bool TLibApplication::InstallQtTranslations(const QString& AFolder)
{
    RemoveQtTranslations();
    const QString folder = AFolder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : AFolder;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_pt_BR"), folder)
        || !QCoreApplication::installTranslator(translator.get()))
        return false;
    gQtTranslator = std::move(translator);
    return true;
}

void TLibApplication::RemoveQtTranslations()
{
    if (!gQtTranslator)
        return;
    QCoreApplication::removeTranslator(gQtTranslator.get());
    gQtTranslator.reset();
}

void TLibApplication::InstallDesktopHooks()
{
    TUserMessages::setShowProc([](const TUserMessage& AMessage) {
        return TLibMensagem::Execute(
            AMessage.Text, AMessage.Caption, AMessage.Buttons, AMessage.Icon, AMessage.DefaultButton);
    });
    TDesktopHooks hooks;
    hooks.AskSaveFileName = [](const QString& ACaption, const QString& AFilter, const QString& ADefaultSuffix) {
        TLibFileDialog dialog(nullptr, ACaption, QString(), AFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(ADefaultSuffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };
    hooks.WindowOpen = [](const QString& AClassName, const QString& ACaption) {
        for (const QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isWindow() || widget->windowTitle() != ACaption)
                continue;
            if (AClassName.isEmpty() || QString::fromLatin1(widget->metaObject()->className()) == AClassName)
                return true;
        }
        return false;
    };
    hooks.MainWindow = []() -> QObject* { return MainForm(); };
    hooks.CloseWindow = [](QObject* AWindow) {
        QPointer<QWidget> window(qobject_cast<QWidget*>(AWindow));
        if (!window)
            return true;
        window->close();
        return !(window && window->isVisible());
    };
    hooks.HideWindow = [](QObject* AWindow) {
        if (auto* window = qobject_cast<QWidget*>(AWindow))
            window->hide();
    };
    hooks.SetClipboardText = [](const QString& AText) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            throw Exception(QStringLiteral("Não foi possível abrir a área de transferência"));
        clipboard->setText(AText);
    };
    TDesktop::install(hooks);
    // Settings files ask for what they lack in the desktop's form.
    TFormDinamico::InstallINIFileConfigDialog();
}

void TLibApplication::RemoveDesktopHooks()
{
    TUserMessages::setShowProc(nullptr);
    TDesktop::reset();
}

bool TLibApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
    }
    return false;
}

QString TLibApplication::ClassNameOf(std::exception_ptr AException)
{
    if (!AException)
        return QString();
    try {
        std::rethrow_exception(AException);
    } catch (const Exception& e) {
        return e.className();
    } catch (const std::exception& e) {
        int status = 0;
        char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        const QString result = QString::fromLatin1(status == 0 && name ? name : typeid(e).name());
        std::free(name);
        return result;
    } catch (...) {
        return QStringLiteral("Exception");
    }
}

void TLibApplication::HandleException(std::exception_ptr AException)
{
    if (AException)
        HandleException(ClassNameOf(AException), TLibThread::MessageOf(AException));
}

void TLibApplication::HandleException(const QString& AClassName, const QString& AMessage)
{
    TExceptionLogger logger;
    {
        QMutexLocker lock(&gLock);
        logger = gLogger;
        if (!logger)
            gPending.push_back(AMessage);
    }
    if (logger) {
        logger(AClassName, AMessage);
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !qobject_cast<QApplication*>(app)) {
        qCritical("%s: %s", qUtf8Printable(AClassName), qUtf8Printable(TSecrets::Mask(AMessage)));
        QMutexLocker lock(&gLock);
        gPending.clear();
        return;
    }
    QMetaObject::invokeMethod(app, &ShowPending, Qt::QueuedConnection);
}

void TLibApplication::SetExceptionLogger(TExceptionLogger ALogger)
{
    QMutexLocker lock(&gLock);
    gLogger = std::move(ALogger);
}

QWidget* TLibApplication::MainForm()
{
    return gMainForm;
}

void TLibApplication::SetMainForm(QWidget* AForm)
{
    gMainForm = AForm;
}
