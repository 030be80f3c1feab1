// Kelmo: chooses which products of the ERP Tarvo publishes on Oskelt.
#include "manager/forms/main.h"
#include "core/library/database/connection.h"
#include "core/library/visual/application.h"
#include "core/runtime/exception.h"
#include "hub/forms/config.h"
#include "hub/model/utils.h"
#include "manager/library/forms.h"
#include "manager/library/loading.h"

#include <memory>

int main(int argc, char** argv)
{
    TLibApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelmo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kelmo"));
    // When the ERP cannot be reached, the settings open on the platform's tab.
    TfrmConfig::Register(TConfigProgram::Kelmo);
    int result = 0;
    {
        std::unique_ptr<Kelmo::TfrmMain> form;
        try {
            form = std::make_unique<Kelmo::TfrmMain>();
        } catch (...) {
            // The hub database could not be opened or prepared: said, and the program ends.
            TLibApplication::HandleException(std::current_exception());
            QMetaObject::invokeMethod(
                &app, [] { QApplication::exit(1); }, Qt::QueuedConnection);
        }
        if (form) {
            TLibApplication::SetMainForm(form.get());
            Kelmo::TLibForms::Center(form.get());
            form->showMaximized();
        }
        result = app.exec();
        TLibLoading::Finalize();
        TLibApplication::SetMainForm(nullptr);
    }
    TModelUtils::Finalize();
    TLibDatabaseConnection::Shutdown();
    return result;
}
