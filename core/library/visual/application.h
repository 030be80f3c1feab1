#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

// The application object of both programs. No exception leaves an event handler:
// notify() catches it and reports it as the framework reports an unhandled error,
// in the message box with the error icon, or, when an exception logger is set (a
// command-line run has no one to read a box), through that logger only.
class TLibApplication : public QApplication
{
    Q_OBJECT
public:
    // Receives the exception's class name and message.
    using TExceptionLogger = std::function<void(const QString& AClassName, const QString& AMessage)>;

    TLibApplication(int& argc, char** argv);
    ~TLibApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Reports an exception caught anywhere in the programs, as notify() does. From
    // another thread the report is handed to the GUI thread. Boxes are shown one
    // after the other, from the event loop, never inside the handler that failed.
    static void HandleException(std::exception_ptr AException);
    static void HandleException(const QString& AClassName, const QString& AMessage);
    // Replaces the box by a logger (an empty one brings the box back).
    static void SetExceptionLogger(TExceptionLogger ALogger);

    // The program's main form: the window KillProcessApplication closes.
    static QWidget* MainForm();
    static void SetMainForm(QWidget* AForm);

    // The class name and message of any exception.
    static QString ClassNameOf(std::exception_ptr AException);

    // Answers what the units without windows ask of a desktop (messages, a file to save
    // to, open windows, the clipboard) with this kit. The application object does it at
    // its creation and takes it back when it ends; a QApplication of a test calls it.
    static void InstallDesktopHooks();
    static void RemoveDesktopHooks();

    // Qt's own texts (standard buttons, the file picker) in Brazilian Portuguese, from
    // AFolder or, empty, Qt's translations folder. A missing or unreadable file leaves
    // them in English: false, and the program goes on. The application object loads them
    // at its creation.
    static bool InstallQtTranslations(const QString& AFolder = QString());
    static void RemoveQtTranslations();
};
