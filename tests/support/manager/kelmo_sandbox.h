// A Kelmo of its own for a test: a hub sandbox that is also the current folder (Kelmo
// opens "Tarvo.db" there and looks for "Tarvo" there), an ERP database the hub points at,
// and the main window, created (tables made) but not yet activated. Exceptions the
// application would show are collected instead; when it ends, the window goes, every
// store is put back and the current folder is restored.
#pragma once

#include "core/library/visual/application.h"
#include "core/library/visual/modal_hook.h"
#include "manager/forms/main.h"
#include "manager/forms/product_list.h"
#include "manager/frames/produto.h"
#include "manager/library/loading.h"
#include "support/gui_wait.h"
#include "support/hub/erp_fixture.h"
#include "support/hub/hub_sandbox.h"
#include "support/sqlite_database.h"

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <memory>

class KelmoSandbox
{
public:
    explicit KelmoSandbox(ErpEngine AEngine = ErpEngine::SQLite)
        : FPreviousFolder(QDir::currentPath())
        , FErp(AEngine)
    {
        QDir::setCurrent(FHub.folder());
        TLibModalHook::Clear();
        TLibApplication::SetExceptionLogger(
            [this](const QString&, const QString& AMessage) { FExceptions << AMessage; });
        TModelUtils::CreateStructure(nullptr);
        FErp.pointHubAt();
    }
    ~KelmoSandbox()
    {
        if (FForm)
            FForm->hide();
        FForm.reset();
        TLibLoading::Finalize();
        TLibApplication::SetExceptionLogger(nullptr);
        TProductListBox::setDragStarter(nullptr);
        TLibModalHook::Clear();
        QDir::setCurrent(FPreviousFolder);
    }
    KelmoSandbox(const KelmoSandbox&) = delete;
    KelmoSandbox& operator=(const KelmoSandbox&) = delete;

    HubSandbox& hub() { return FHub; }
    ErpDatabase& erp() { return FErp; }
    // What the application would have shown, in order.
    const QStringList& exceptions() const { return FExceptions; }

    // The window, created on first call (its creation makes the hub tables).
    Kelmo::TfrmMain& form()
    {
        if (!FForm)
            FForm = std::make_unique<Kelmo::TfrmMain>();
        return *FForm;
    }

    // Shows and activates the window and waits until the products are loaded.
    bool open()
    {
        Kelmo::TfrmMain& window = form();
        window.resize(900, 600);
        window.show();
        QApplication::setActiveWindow(&window);
        return WaitLoaded();
    }
    bool WaitLoaded(int ATimeoutMs = 30000)
    {
        return WaitFor(
            [this] { return FForm && !FForm->LoadingProducts() && !TLibLoading::Running() && !TLibLoading::Showing(); },
            ATimeoutMs);
    }

    // A statement on the hub database, through a connection of the test's own.
    void hubExec(const QString& ASQL, const QVariantList& AValues = {})
    {
        SqliteDatabase hub(FHub.path());
        hub.exec(ASQL, AValues);
    }
    QStringList table(const QString& ATable)
    {
        SqliteDatabase hub(FHub.path());
        QStringList codes = hub.rows(QStringLiteral("select id_produto_erp from ") + ATable);
        codes.sort();
        return codes;
    }

    // The codes a list shows, in display order.
    static QStringList codes(const TProductListBox* AList)
    {
        QStringList result;
        for (int i = 0; i < AList->VisibleCount(); ++i)
            result << AList->VisibleItem(i)->TagObject()->Codigo();
        return result;
    }
    static TListBoxItem* item(const TProductListBox* AList, const QString& ACodigo)
    {
        for (TListBoxItem* entry : AList->Items()) {
            if (entry->TagObject()->Codigo() == ACodigo)
                return entry;
        }
        return nullptr;
    }

private:
    QString FPreviousFolder;
    HubSandbox FHub;
    ErpDatabase FErp;
    QStringList FExceptions;
    std::unique_ptr<Kelmo::TfrmMain> FForm;
};
