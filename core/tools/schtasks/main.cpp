// The scheduler command the task-scheduler builders run (see
// core/tools/schtasks/schtasks.h).
#include "core/runtime/locale.h"
#include "core/tools/schtasks/schtasks.h"

#include <QCoreApplication>
#include <cstdio>

// Forces a UTF-8 locale, runs the scheduler command on the arguments after the program name,
// writes its answer to standard output as UTF-8 and exits with its code.
int main(int argc, char** argv)
{
    EnsureUtf8Locale();
    QCoreApplication app(argc, argv);
    QString output;
    const int code = Schtasks::TSchtasks::Run(app.arguments().mid(1), output);
    const QByteArray bytes = output.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    return code;
}
