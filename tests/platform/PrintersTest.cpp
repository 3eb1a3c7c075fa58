// Printers, the default printer and paper bins from a real CUPS scheduler of the test's own.
#include "platform/Printers.h"

#include "support/CupsServer.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(CupsPrinters, PrintersDefaultAndPaperBinsFromTheScheduler) {
    // Skipping rather than failing lets the suite pass on machines without a scheduler binary.
    if (!CupsServer::Available())
        GTEST_SKIP() << "no CUPS scheduler installed";
    QFile ppd(QStringLiteral(DOZIZID_SOURCE_DIR "/tests/fixtures/printer.ppd"));
    ASSERT_TRUE(ppd.open(QIODevice::ReadOnly));
    // One queue gets the fixture PPD and one an empty QByteArray as its PPD; the second argument
    // makes the second queue the default.
    const CupsServer server(
        {{QStringLiteral("Buero_HP"), ppd.readAll()}, {QStringLiteral("Lager"), QByteArray()}},
        QStringLiteral("Lager"));
    // The error log streamed on failure shows why the test's own scheduler did not come up.
    ASSERT_TRUE(server.Started()) << server.ErrorLog().toStdString();
    const CupsServerScope scope(server.Socket());
    // The list is made while scope, built from the server's socket, is alive, so every query below
    // runs inside that scope.
    const auto printers = platform::NewCupsPrinterList();

    QStringList names;
    QString defaultName;
    QString error;
    ASSERT_TRUE(printers->Printers(names, defaultName, error)) << error.toStdString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Buero_HP"), QStringLiteral("Lager")}));
    EXPECT_EQ(defaultName, QStringLiteral("Lager"));

    QList<platform::PaperBin> bins;
    ASSERT_TRUE(printers->PaperBins(QStringLiteral("Buero_HP"), bins, error)) << error.toStdString();
    ASSERT_EQ(bins.size(), 3);
    EXPECT_EQ(bins[0].Name, QStringLiteral("Automatisch"));
    EXPECT_EQ(bins[1].Name, QStringLiteral("Papierfächer 1")) << "Latin-1 hex text of the PPD";
    EXPECT_EQ(bins[2].Name, QStringLiteral("Manual"));
    EXPECT_EQ(bins[2].Number, 3);

    // A queue without PPD and without media sources has no bins; an unknown printer is an error.
    ASSERT_TRUE(printers->PaperBins(QStringLiteral("Lager"), bins, error)) << error.toStdString();
    EXPECT_TRUE(bins.isEmpty());
    // Cleared so that the check below sees only text set by the failing call for the unknown
    // printer.
    error.clear();
    EXPECT_FALSE(printers->PaperBins(QStringLiteral("Nirgends"), bins, error));
    EXPECT_FALSE(error.isEmpty());
}
