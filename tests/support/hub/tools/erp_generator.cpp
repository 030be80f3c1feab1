// Writes an ERP database for the demo and manual runs: the integration tables in a SQLite file, with generated
// products, payment methods and cancelled orders.
//   erp_generator <file> <products> [payment methods] [cancelled orders]
#include "support/hub/erp_fixture.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <file> <products> [payment methods] [cancelled orders]\n", argv[0]);
        return 2;
    }
    bool ok = true;
    const int products = QString::fromLocal8Bit(argv[2]).toInt(&ok);
    const int methods = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 0;
    const int cancelled = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 0;
    if (!ok || products < 0 || methods < 0 || cancelled < 0) {
        std::fprintf(stderr, "the counts must be whole numbers of 0 or more\n");
        return 2;
    }
    try {
        ErpDatabase erp(QString::fromLocal8Bit(argv[1]));
        erp.generate(products, methods, cancelled);
        std::printf("%s: %d produtos, %d formas de pagamento, %d pedidos cancelados\n",
            erp.database().toUtf8().constData(), erp.count(QStringLiteral("kvt_produtos")),
            erp.count(QStringLiteral("kvt_formas_pagto")), erp.count(QStringLiteral("kvt_pedidos_cancelados")));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
