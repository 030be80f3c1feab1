#include "core/library/visual/file_dialog.h"

#include "core/library/visual/modal_hook.h"

TLibFileDialog::TLibFileDialog(QWidget* parent, const QString& caption, const QString& directory, const QString& filter)
    : QFileDialog(parent, caption, directory, filter)
{
    setOption(QFileDialog::DontUseNativeDialog, true);
}

void TLibFileDialog::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    if (FShownOnce)
        return;
    FShownOnce = true;
    TLibModalHook::Showing(this, windowTitle(), directory().absolutePath());
}
