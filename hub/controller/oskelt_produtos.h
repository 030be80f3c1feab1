#pragma once

#include "hub/controller/oskelt_writer.h"

#include <QStringList>
#include <memory>

// The products writer: kvt_produtos to the platform, each product with its barcodes
// (its own and those of kvt_codigos_barras). In manager mode only the products listed for
// publishing are sent, and the products listed for withdrawal are withdrawn first.
class TControllerProdutos : public TControllerWriter
{
public:
    TControllerProdutos();
    ~TControllerProdutos() override;

    static int Sync(IIntegration& AIntegration) { return TControllerWriter::Sync<TControllerProdutos>(AIntegration); }

    // The product codes listed for publishing, as the last manager-mode run read them.
    static const QStringList& ProductsManager();

protected:
    void ConfigureDict(TDict& ADict) override;
    void ConfigureDataSet(IIntegration& AIntegration, TLibDataSet& ADataSet, bool& APrepare) override;
    void FillJSON(TDict& ADict) override;
    void Send(IIntegration& AIntegration, TDict& ADict) override;
    bool PassesOverNotAcceptable() const override { return true; }

private:
    // Withdraws every product listed in oskelt_inactivate that the platform knows; each
    // withdrawn code leaves the list and loses its hash in one hub transaction. A refusal
    // raises and ends the run; the remaining codes wait for the next one.
    static void InactivateProducts(IIntegration& AIntegration);
    // The rows of kvt_codigos_barras into the body. Read only for a product that is sent:
    // the barcode table is not part of what decides.
    void AddBarcodes(TDict& ADict);

    bool FManager = false;
    // The barcode select, prepared once per run.
    std::unique_ptr<TLibDataSet> FBarcodes;
};
